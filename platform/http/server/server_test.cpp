#include "platform/http/server/server.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/fs/testing/sealed_file.h"
#include "platform/http/server/empty_reads.h"

namespace {

using namespace std::chrono_literals;

// A server on a loopback port, serving from a thread of its own.
class LiveServer {
 public:
  explicit LiveServer(http::Handler h, std::chrono::nanoseconds read = 10s,
                      std::chrono::nanoseconds write = 30s, std::chrono::nanoseconds idle = 60s,
                      http::HeadBudget* budget = nullptr) {
    server_.addr = "127.0.0.1:0";
    server_.head_budget = budget;
    server_.handler = std::move(h);
    server_.read_timeout = read;
    server_.write_timeout = write;
    server_.idle_timeout = idle;
    server_.threads = 2;
    server_.diagnostics = [this](std::string_view line) {
      std::lock_guard lock(mu_);
      diagnostics_.emplace_back(line);
    };
    EXPECT_FALSE(server_.listen());
    thread_ = std::thread([this] { result_ = server_.serve(); });
  }
  ~LiveServer() {
    server_.close();
    thread_.join();
  }
  int port() const { return server_.port(); }
  std::vector<std::string> diagnostics() {
    std::lock_guard lock(mu_);
    return diagnostics_;
  }

 private:
  http::Server server_;
  std::thread thread_;
  base::Error result_;
  std::mutex mu_;
  std::vector<std::string> diagnostics_;
};

// A plain blocking client socket.
class Client {
 public:
  // `receive_buffer`, when given, is set before connecting, so the window
  // the client offers is small from the start.
  explicit Client(int port, int receive_buffer = 0) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    timeval tv{5, 0};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    if (receive_buffer > 0)
      setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  }
  ~Client() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool connected() const { return connected_; }
  void send(std::string_view s) {
    while (!s.empty()) {
      ssize_t n = ::send(fd_, s.data(), s.size(), MSG_NOSIGNAL);
      if (n <= 0) return;
      s.remove_prefix(static_cast<std::size_t>(n));
    }
  }
  // Everything until the server closes (or the 5 s receive limit).
  std::string read_all() {
    std::string out;
    char buf[65536];
    while (true) {
      ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
      if (n <= 0) break;
      out.append(buf, static_cast<std::size_t>(n));
    }
    return out;
  }
  // Reads until `text` has been seen `times` times.
  std::string read_until(std::string_view text, int times = 1) {
    std::string out;
    char buf[65536];
    while (count(out, text) < times) {
      ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
      if (n <= 0) break;
      out.append(buf, static_cast<std::size_t>(n));
    }
    return out;
  }
  // True when the server closed the connection within the receive limit.
  bool closed_by_peer() {
    char c;
    return ::recv(fd_, &c, 1, 0) == 0;
  }
  void close() {
    ::close(fd_);
    fd_ = -1;
  }
  // Tells the server that nothing more comes.
  void end_send() { ::shutdown(fd_, SHUT_WR); }
  // The next answer, head and body, framed by its Content-Length; empty when
  // the connection ends first.
  std::string read_answer() {
    char buf[65536];
    auto more = [&] {
      ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
      if (n > 0) pending_.append(buf, static_cast<std::size_t>(n));
      return n > 0;
    };
    std::size_t end;
    while ((end = pending_.find("\r\n\r\n")) == std::string::npos)
      if (!more()) return {};
    const std::size_t at = pending_.find("Content-Length: ");
    std::size_t length = 0;
    if (at < end) length = std::stoul(pending_.substr(at + 16));
    const std::size_t total = end + 4 + length;
    while (pending_.size() < total)
      if (!more()) return {};
    std::string answer = pending_.substr(0, total);
    pending_.erase(0, total);
    return answer;
  }
  static int count(std::string_view hay, std::string_view needle) {
    int n = 0;
    for (std::size_t p = hay.find(needle); p != std::string_view::npos;
         p = hay.find(needle, p + needle.size()))
      ++n;
    return n;
  }

 private:
  int fd_ = -1;
  bool connected_ = false;
  std::string pending_;  // read_answer's bytes of the answers after the one it returned
};

using fs::testing::SealedFile;

void answer_path(http::ResponseWriter& w, const http::Request& r) {
  w.write(std::string("path=") + r.url->path);
}

TEST(Server, KeepAliveAndPipeliningAnswerInOrder) {
  LiveServer s(answer_path);
  Client c(s.port());
  ASSERT_TRUE(c.connected());
  c.send(
      "GET /one HTTP/1.1\r\nHost: x\r\n\r\nGET /two HTTP/1.1\r\nHost: x\r\n\r\n"
      "GET /three HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  std::string all = c.read_all();
  std::size_t one = all.find("path=/one"), two = all.find("path=/two"),
              three = all.find("path=/three");
  ASSERT_NE(one, std::string::npos) << all;
  ASSERT_NE(two, std::string::npos) << all;
  ASSERT_NE(three, std::string::npos) << all;
  EXPECT_LT(one, two);
  EXPECT_LT(two, three);
  EXPECT_EQ(Client::count(all, "HTTP/1.1 200 OK\r\n"), 3);
  EXPECT_EQ(Client::count(all, "Connection: close\r\n"), 1) << "only the last asked to close";
}

// The read that took a request and left the socket empty says so, and the
// connection then waits for the next one without trying a read first: a read
// that fails with EAGAIN after every answer would be a system call wasted on
// every request of a kept-alive connection. On a busy machine the loop may now
// and then report bytes a read has already taken, so a few are let pass; the
// fault shows as one per answer.
TEST(Server, KeptAliveConnectionNeverReadsAnEmptySocket) {
  LiveServer s(answer_path);
  Client c(s.port());
  ASSERT_TRUE(c.connected());
  c.send("GET /first HTTP/1.1\r\nHost: x\r\n\r\n");
  ASSERT_NE(c.read_answer().find("path=/first"), std::string::npos);
  const std::uint64_t before = http::detail::EmptyReads();
  constexpr int kAnswers = 20;
  for (int i = 0; i < kAnswers; ++i) {
    c.send("GET /again HTTP/1.1\r\nHost: x\r\n\r\n");
    ASSERT_NE(c.read_answer().find("path=/again"), std::string::npos) << i;
  }
  // The last answer shows that the read after the one before it is done; the
  // reads that come after it are not counted.
  c.send("GET /last HTTP/1.1\r\nHost: x\r\n\r\n");
  ASSERT_NE(c.read_answer().find("path=/last"), std::string::npos);
  EXPECT_LT(http::detail::EmptyReads() - before, kAnswers / 4u)
      << "reads that found the socket empty";
}

TEST(Server, FramingFollowsVersionAndFlush) {
  LiveServer s([](http::ResponseWriter& w, const http::Request& r) {
    w.write("<p>hello");
    if (r.url->path == "/flush") w.flush();
  });
  struct Case {
    std::string request;
    std::string expect_head;
    std::string expect_body;
    bool closes;
  } cases[] = {
      {"GET /plain HTTP/1.1\r\nHost: x\r\n\r\n", "Content-Length: 8\r\n", "<p>hello", false},
      {"GET /flush HTTP/1.1\r\nHost: x\r\n\r\n", "Transfer-Encoding: chunked\r\n",
       "8\r\n<p>hello\r\n0\r\n\r\n", false},
      {"GET /flush HTTP/1.0\r\n\r\n", "Content-Type: text/html; charset=utf-8\r\n", "<p>hello",
       true},
      {"GET /plain HTTP/1.0\r\nConnection: keep-alive\r\n\r\n", "Connection: keep-alive\r\n",
       "<p>hello", false},
  };
  for (const auto& c : cases) {
    Client cl(s.port());
    cl.send(c.request);
    std::string got = c.closes ? cl.read_all() : cl.read_until(c.expect_body);
    std::size_t end = got.find("\r\n\r\n");
    ASSERT_NE(end, std::string::npos) << c.request;
    EXPECT_NE(got.substr(0, end + 2).find(c.expect_head), std::string::npos) << c.request << got;
    EXPECT_NE(got.find("\r\nDate: "), std::string::npos);
    EXPECT_EQ(got.substr(end + 4), c.expect_body) << c.request;
    if (!c.closes) {
      // The connection is still good for another request.
      cl.send("GET /plain HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
      EXPECT_NE(cl.read_all().find("<p>hello"), std::string::npos) << c.request;
    }
  }
}

// A handler that flushes and then keeps running, without touching the
// response again, still has its flushed bytes on the client's side at once.
TEST(Server, FlushedBytesArriveWhileTheHandlerRunsOn) {
  using Clock = std::chrono::steady_clock;
  std::atomic<Clock::rep> flushed_at{0}, returned_at{0};
  LiveServer s([&](http::ResponseWriter& w, const http::Request&) {
    w.write("<p>early");
    w.flush();
    flushed_at = Clock::now().time_since_epoch().count();
    std::this_thread::sleep_for(200ms);
    returned_at = Clock::now().time_since_epoch().count();
  });
  // The best of three, so that one moment of a busy machine does not decide.
  Clock::duration best = Clock::duration::max();
  for (int attempt = 0; attempt < 3; ++attempt) {
    flushed_at = returned_at = 0;
    Client c(s.port());
    c.send("GET / HTTP/1.1\r\nHost: x\r\n\r\n");
    std::string got = c.read_until("8\r\n<p>early\r\n");
    const Clock::rep arrived = Clock::now().time_since_epoch().count();
    ASSERT_NE(got.find("8\r\n<p>early\r\n"), std::string::npos) << got;
    EXPECT_EQ(returned_at.load(), 0) << "the bytes came before the handler returned";
    best = std::min(best, Clock::duration(arrived - flushed_at.load()));
    std::string rest = c.read_until("0\r\n\r\n");
    EXPECT_EQ(rest, "0\r\n\r\n") << "the end of the answer follows when the handler returns";
  }
  EXPECT_LT(best, 10ms) << std::chrono::duration_cast<std::chrono::microseconds>(best).count()
                        << " µs from the flush to the client";
}

// Flushes that the watch sends and flushes that the handler takes back for
// more bytes interleave at random; the answer stays whole and in order.
TEST(Server, FlushesRacingTheWatchKeepTheAnswerInOrder) {
  LiveServer s([](http::ResponseWriter& w, const http::Request&) {
    for (int i = 0; i < 40; ++i) {
      w.write("<i>" + std::to_string(i) + "</i>");
      w.flush();
      // Now and then long enough for the watch to send, most often not.
      std::this_thread::sleep_for(std::chrono::microseconds(i * 397 % 2500));
    }
  });
  Client c(s.port());
  c.send("GET / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  std::string all = c.read_all();
  std::size_t pos = all.find("\r\n\r\n");
  ASSERT_NE(pos, std::string::npos) << all;
  pos += 4;
  // Decode the chunks, one per flush.
  std::string body;
  while (true) {
    std::size_t eol = all.find("\r\n", pos);
    ASSERT_NE(eol, std::string::npos) << all;
    std::size_t size = std::stoul(all.substr(pos, eol - pos), nullptr, 16);
    if (size == 0) {
      EXPECT_EQ(all.substr(eol), "\r\n\r\n");
      break;
    }
    body += all.substr(eol + 2, size);
    pos = eol + 2 + size + 2;
  }
  std::string want;
  for (int i = 0; i < 40; ++i) want += "<i>" + std::to_string(i) + "</i>";
  EXPECT_EQ(body, want);
}

// A file's bytes go out from its sealed copy by sendfile(2); more of them
// than the socket takes at once, and parts of them, arrive whole and in order.
TEST(Server, SealedFileBytesArriveWholeAndInOrder) {
  static const SealedFile sealed([] {
    std::string s(3 << 20, '\0');
    for (std::size_t i = 0; i < s.size(); ++i) s[i] = static_cast<char>('A' + i * 13 % 57);
    return s;
  }());
  const std::string& file = sealed.bytes;
  ASSERT_GE(sealed.copy.fd(), 0);
  const std::string_view part = std::string_view(file).substr(12345, 1 << 20);
  LiveServer s([&](http::ResponseWriter& w, const http::Request& r) {
    const bool whole = r.url->path != "/part";
    const std::size_t offset = whole ? 0 : 12345, length = whole ? file.size() : part.size();
    w.header().set("Content-Length", std::to_string(length));
    w.write_file(sealed.node, offset, length);
  });
  Client c(s.port());
  c.send(
      "GET /all HTTP/1.1\r\nHost: x\r\n\r\n"
      "GET /part HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  std::this_thread::sleep_for(50ms);  // let the socket fill up before reading
  const std::string all = c.read_all();
  const std::size_t first = all.find("\r\n\r\n");
  ASSERT_NE(first, std::string::npos);
  ASSERT_GE(all.size(), first + 4 + file.size());
  EXPECT_TRUE(all.compare(first + 4, file.size(), file) == 0);
  const std::string rest = all.substr(first + 4 + file.size());
  const std::size_t second = rest.find("\r\n\r\n");
  ASSERT_NE(second, std::string::npos);
  EXPECT_EQ(rest.substr(second + 4), part);
}

// The in-memory files of the process: sealed copies and the copies with a head.
std::vector<int> InMemoryFiles() {
  std::vector<int> fds;
  for (int fd = 0; fd < 4096; ++fd) {
    char link[64], target[256];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t len = ::readlink(link, target, sizeof target - 1);
    if (len > 0 && std::string_view(target, static_cast<std::size_t>(len)).starts_with("/memfd:"))
      fds.push_back(fd);
  }
  return fds;
}

bool SomeFileStartsWith(const std::vector<int>& fds, std::string_view bytes) {
  std::string got(bytes.size(), '\0');
  for (int fd : fds)
    if (::pread(fd, got.data(), got.size(), 0) == static_cast<ssize_t>(got.size()) && got == bytes)
      return true;
  return false;
}

std::string DateOf(std::string_view answer) {
  const std::size_t at = answer.find("\r\nDate: ");
  if (at == std::string_view::npos) return {};
  const std::size_t end = answer.find("\r\n", at + 2);
  return std::string(answer.substr(at + 8, end - at - 8));
}

// A file's answer that goes out with its head from one in-memory copy has
// the bytes of the same answer written the ordinary way, in every second and
// when the socket takes it in parts; the copies stay one per worker and file.
TEST(Server, HeadAndFileFromOneCopyMatchTheOrdinaryAnswer) {
  static const SealedFile sealed([] {
    std::string s(2 << 20, '\0');
    for (std::size_t i = 0; i < s.size(); ++i) s[i] = static_cast<char>('a' + i * 17 % 26);
    return s;
  }());
  const std::string& file = sealed.bytes;
  ASSERT_GE(sealed.copy.fd(), 0);
  const int before = static_cast<int>(InMemoryFiles().size());
  LiveServer s([&](http::ResponseWriter& w, const http::Request& r) {
    w.header().set("Content-Type", "application/octet-stream");
    w.header().set("Content-Length", std::to_string(file.size()));
    if (r.url->path == "/copy")
      w.write_file(sealed.node, 0, file.size());
    else
      w.write(file);  // the bytes, copied: the ordinary path
  });
  EXPECT_EQ(static_cast<int>(InMemoryFiles().size()), before)
      << "no copy before an answer needs it";

  // A new connection for each pair, left open and idle after it: an idle
  // connection holds no copy.
  std::vector<std::unique_ptr<Client>> clients;
  std::vector<std::string> dates;
  std::string last_head;
  int most = 0;
  const auto give_up = std::chrono::steady_clock::now() + 6s;
  for (int i = 0; dates.size() < 3 && std::chrono::steady_clock::now() < give_up; ++i) {
    Client& c = *clients.emplace_back(std::make_unique<Client>(s.port()));
    timespec sent_at;
    clock_gettime(CLOCK_REALTIME_COARSE, &sent_at);  // the server's clock for Date
    c.send("GET /plain HTTP/1.1\r\nHost: x\r\n\r\nGET /copy HTTP/1.1\r\nHost: x\r\n\r\n");
    if (i % 4 == 0) std::this_thread::sleep_for(30ms);  // the socket fills: sent in parts
    const std::string plain = c.read_answer(), copy = c.read_answer();
    ASSERT_FALSE(copy.empty());
    ASSERT_FALSE(plain.empty());
    const std::string date = DateOf(copy), plain_date = DateOf(plain);
    ASSERT_FALSE(date.empty()) << copy.substr(0, 200);
    std::tm tm{};
    ASSERT_NE(strptime(date.c_str(), "%a, %d %b %Y %H:%M:%S GMT", &tm), nullptr) << date;
    EXPECT_GE(timegm(&tm), sent_at.tv_sec) << "a Date of an earlier second: " << date;
    EXPECT_EQ(copy.substr(copy.size() - file.size()), file);
    if (date == plain_date) {
      EXPECT_TRUE(copy == plain) << "answer " << i;
    } else {
      std::string same = copy.substr(0, copy.size() - file.size());
      same.replace(same.find(date), date.size(), plain_date);
      EXPECT_EQ(same, plain.substr(0, plain.size() - file.size())) << "answer " << i;
    }
    if (dates.empty() || dates.back() != date) dates.push_back(date);
    last_head = copy.substr(0, copy.size() - file.size());
    most = std::max(most, static_cast<int>(InMemoryFiles().size()));
    std::this_thread::sleep_for(100ms);
  }
  EXPECT_GE(dates.size(), 3u) << "answers in three seconds";
  // Each of the two workers keeps its newest copy; an older one may be open
  // while an answer still sends from it.
  const std::vector<int> files = InMemoryFiles();
  const int after = static_cast<int>(files.size());
  EXPECT_TRUE(SomeFileStartsWith(files, last_head)) << "the last answer went out from a copy";
  EXPECT_LE(after, before + 2);
  EXPECT_LE(most, before + 4);
}

TEST(Server, HeadAnswersHeadersOnly) {
  LiveServer s([](http::ResponseWriter& w, const http::Request&) { w.write("<!doctype html>"); });
  Client c(s.port());
  c.send(
      "HEAD / HTTP/1.1\r\nHost: x\r\n\r\nGET / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  std::string all = c.read_all();
  std::size_t second = all.find("HTTP/1.1 200", 1);
  ASSERT_NE(second, std::string::npos) << "the HEAD answer carried no body to confuse the next";
  std::string head = all.substr(0, second);
  EXPECT_NE(head.find("Content-Length: 15\r\n"), std::string::npos);
  EXPECT_NE(head.find("Content-Type: text/html"), std::string::npos);
  EXPECT_EQ(head.substr(head.size() - 4), "\r\n\r\n");
  EXPECT_EQ(all.substr(all.size() - 15), "<!doctype html>");
}

TEST(Server, OptionsStarIsAnsweredByTheServer) {
  std::atomic<int> calls{0};
  LiveServer s([&](http::ResponseWriter& w, const http::Request& r) {
    ++calls;
    w.write(r.target);
  });
  Client c(s.port());
  c.send(
      "OPTIONS * HTTP/1.1\r\nHost: x\r\n\r\nGET * HTTP/1.1\r\nHost: x\r\nConnection: "
      "close\r\n\r\n");
  std::string all = c.read_all();
  EXPECT_EQ(all.find("HTTP/1.1 200 OK\r\n"), 0u);
  EXPECT_NE(all.find("Content-Length: 0\r\n"), std::string::npos);
  EXPECT_EQ(calls.load(), 1) << "only GET * reaches the handler";
  EXPECT_EQ(all.substr(all.size() - 1), "*");
}

TEST(Server, RefusesBeforeAnyHandler) {
  std::atomic<int> calls{0};
  LiveServer s([&](http::ResponseWriter& w, const http::Request&) {
    ++calls;
    w.write("handled");
  });
  struct Case {
    const char* request;
    const char* status;
  } cases[] = {
      {"GET / HTTP/1.1\r\n\r\n", "400"},                            // no Host
      {"GET / HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\n", "400"},      // two Hosts
      {"GET / HTTP/2.0\r\nHost: a\r\n\r\n", "505"},                 // version
      {"GARBAGE\r\n\r\n", "400"},                                   // request line
      {"GET / HTTP/1.1\r\nHost: a\r\nBad Name: x\r\n\r\n", "400"},  // field name
      {"POST / HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\nContent-Length: 3\r\n\r\n",
       "400"},
      {"POST / HTTP/1.1\r\nHost: a\r\nContent-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n",
       "400"},
      {"POST / HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: gzip\r\nContent-Length: 3\r\n\r\n", "400"},
      {"POST / HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked, gzip\r\n\r\n", "400"},
      {"POST / HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: gzip, chunked\r\n\r\n", "501"},
      {"POST / HTTP/1.1\r\nHost: a\r\nContent-Length: 3\r\nContent-Length: 4\r\n\r\n", "400"},
      {"POST / HTTP/1.0\r\nTransfer-Encoding: chunked\r\n\r\n", "400"},
      {"GET /%zz HTTP/1.1\r\nHost: a\r\n\r\n", "400"},
      {"GET / HTTP/1.1\r\nHost: a\r\nExpect: nonsense\r\n\r\n", "417"},
  };
  for (const auto& c : cases) {
    Client cl(s.port());
    cl.send(c.request);
    std::string got = cl.read_all();
    EXPECT_EQ(got.substr(0, 12), std::string("HTTP/1.1 ") + c.status) << c.request << got;
    EXPECT_NE(got.find("Connection: close\r\n"), std::string::npos) << c.request;
    EXPECT_EQ(got.find("handled"), std::string::npos) << c.request;
  }
  EXPECT_EQ(calls.load(), 0);
}

// Framing that a front proxy following RFC 9112 could read otherwise: the
// server sees no request that such a proxy would not, refuses a header it
// cannot frame before any handler runs, and ends the connection at a body it
// cannot frame. Each case is followed by a request for /next, which is a
// second request only where the first one's framing is sound.
TEST(Server, SeesNoRequestAProxyWouldNotSee) {
  std::mutex mu;
  std::vector<std::string> seen;
  LiveServer s([&](http::ResponseWriter& w, const http::Request& r) {
    std::string body;
    char buf[64];
    std::size_t n = 0;
    base::Error err;
    while (!(err = r.body->read(buf, n)) && n > 0) body.append(buf, n);
    std::lock_guard lock(mu);
    seen.push_back(std::string(r.method) + " " + r.url->path + (err ? " !" : " " + body));
    w.write("ok");
  });
  const std::string next = "GET /next HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n";
  const std::string chunked = "POST /a HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\n\r\n";
  struct Case {
    std::string request;
    const char* first_status;
    std::vector<std::string> handled;
  } cases[] = {
      // Header fields that frame the body ambiguously.
      {"POST /a HTTP/1.1\r\nHost: a\r\nContent-Length: 4\r\nTransfer-Encoding: chunked\r\n\r\n"
       "0\r\n\r\n",
       "400",
       {}},
      {"POST /a HTTP/1.1\r\nHost: a\r\nContent-Length: 0\r\nContent-Length: 4\r\n\r\nabcd",
       "400",
       {}},
      {"POST /a HTTP/1.1\r\nHost: a\r\nContent-Length: +4\r\n\r\nabcd", "400", {}},
      {"POST /a HTTP/1.1\r\nHost: a\r\nContent-Length: 0x4\r\n\r\nabcd", "400", {}},
      {"POST /a HTTP/1.1\r\nHost: a\r\nContent-Length: 99999999999999999999\r\n\r\n", "400", {}},
      {"POST /a HTTP/1.1\r\nHost: a\r\nContent-Length: 4, 4\r\n\r\nabcd",
       "200",
       {"POST /a abcd", "GET /next "}},
      {"POST /a HTTP/1.1\r\nHost: a\r\nTransfer-Encoding : chunked\r\n\r\n0\r\n\r\n", "400", {}},
      {"POST /a HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: \x0b"
       "chunked\r\n\r\n0\r\n\r\n",
       "400",
       {}},
      {"POST /a HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\n"
       "Transfer-Encoding: chunked\r\n\r\n0\r\n\r\n",
       "400",
       {}},
      {"POST /a HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: identity\r\n\r\n0\r\n\r\n", "400", {}},
      {"POST /a HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: CHUNKED\r\n\r\n1\r\nx\r\n0\r\n\r\n",
       "200",
       {"POST /a x", "GET /next "}},
      // Lines and values: bare LF, obs-fold, NUL and CR, a space before the
      // colon, the request line's form.
      {"GET /a HTTP/1.1\nHost: a\n\n", "400", {}},
      {"GET /a HTTP/1.1\r\nHost: a\nX: y\r\n\r\n", "400", {}},
      {"GET /a HTTP/1.1\r\nHost: a\r\nX: y\r\n z\r\n\r\n", "200", {"GET /a ", "GET /next "}},
      {std::string("GET /a HTTP/1.1\r\nHost: a\r\nX: y\0z\r\n\r\n", 36), "400", {}},
      {"GET /a HTTP/1.1\r\nHost: a\r\nX: y\rz\r\n\r\n", "400", {}},
      {"GET /a HTTP/1.1\r\nHost : a\r\n\r\n", "400", {}},
      {"GET  /a HTTP/1.1\r\nHost: a\r\n\r\n", "400", {}},
      {"GET\t/a HTTP/1.1\r\nHost: a\r\n\r\n", "400", {}},
      {"GET /a http/1.1\r\nHost: a\r\n\r\n", "400", {}},
      {"GET /a\r\n\r\n", "400", {}},
      // Chunks: extensions are read past; a size that overflows, is signed,
      // hexadecimal with 0x, empty or followed by a bare LF, and data without
      // its CRLF end the connection after the one request.
      {chunked + "5;a=b;c=\"d;e\"\r\nhello\r\n0\r\n\r\n", "200", {"POST /a hello", "GET /next "}},
      {chunked + "5 ;a=b\r\nhello\r\n0\r\n\r\n", "200", {"POST /a hello", "GET /next "}},
      {chunked + "5;\x01\r\nhello\r\n0\r\n\r\n", "200", {"POST /a !"}},
      {chunked + "5;a\nb\r\nhello\r\n0\r\n\r\n", "200", {"POST /a !"}},
      {chunked + "10000000000000005\r\nhello\r\n0\r\n\r\n", "200", {"POST /a !"}},
      {chunked + "-5\r\nhello\r\n0\r\n\r\n", "200", {"POST /a !"}},
      {chunked + "0x5\r\nhello\r\n0\r\n\r\n", "200", {"POST /a !"}},
      {chunked + "\r\nhello\r\n0\r\n\r\n", "200", {"POST /a !"}},
      {chunked + "5\nhello\n0\n\n", "200", {"POST /a !"}},
      {chunked + "5\r\nhelloXX0\r\n\r\n", "200", {"POST /a !"}},
      // A body that holds a request is a body.
      {"POST /a HTTP/1.1\r\nHost: a\r\nContent-Length: " + std::to_string(next.size()) +
           "\r\n\r\n" + next,
       "200",
       {"POST /a " + next, "GET /next "}},
  };
  for (const auto& c : cases) {
    {
      std::lock_guard lock(mu);
      seen.clear();
    }
    Client cl(s.port());
    cl.send(c.request + next);
    cl.end_send();
    std::string got = cl.read_all();
    EXPECT_EQ(got.substr(0, 12), std::string("HTTP/1.1 ") + c.first_status) << c.request << got;
    std::lock_guard lock(mu);
    EXPECT_EQ(seen, c.handled) << c.request;
  }
}

TEST(Server, OversizedHeaderGets431AndServingGoesOn) {
  LiveServer s(answer_path);
  {
    Client c(s.port());
    c.send("GET / HTTP/1.1\r\nHost: x\r\nX-Big: ");
    c.send(std::string((1 << 20) + 100, 'a'));
    c.send("\r\n\r\n");
    std::string got = c.read_all();
    EXPECT_EQ(got.substr(0, 12), "HTTP/1.1 431") << got.substr(0, 200);
  }
  Client c(s.port());
  c.send("GET /after HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  EXPECT_NE(c.read_all().find("path=/after"), std::string::npos);

  // A header just under the limit is fine.
  Client ok(s.port());
  ok.send("GET /big HTTP/1.1\r\nHost: x\r\nConnection: close\r\nX-Big: ");
  ok.send(std::string((1 << 20) - 200, 'a'));
  ok.send("\r\n\r\n");
  EXPECT_NE(ok.read_all().find("path=/big"), std::string::npos);
}

// Waits up to 5 s for pred to hold.
template <class F>
bool eventually(F pred) {
  for (auto end = std::chrono::steady_clock::now() + 5s; !pred();) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

TEST(Server, HeadsPastTheBudgetGet503AndGiveTheirMemoryBack) {
  http::HeadBudget budget(256 << 10);
  LiveServer s(answer_path, 10s, 30s, 60s, &budget);
  // Two clients that never finish their heads of 100 KiB hold it all
  // (each in a buffer grown to 128 KiB).
  std::vector<std::unique_ptr<Client>> holders;
  for (int i = 0; i < 2; ++i) {
    holders.push_back(std::make_unique<Client>(s.port()));
    holders.back()->send("GET / HTTP/1.1\r\nHost: x\r\nX-Big: " + std::string(100 << 10, 'a'));
  }
  ASSERT_TRUE(eventually([&] { return budget.used() == budget.limit(); })) << budget.used();

  Client late(s.port());
  late.send("GET /late HTTP/1.1\r\nHost: x\r\nX-Big: " + std::string(10 << 10, 'b') + "\r\n\r\n");
  std::string got = late.read_all();
  EXPECT_EQ(got.substr(0, 12), "HTTP/1.1 503") << got.substr(0, 200);
  EXPECT_NE(got.find("\r\nRetry-After: 10\r\n"), std::string::npos) << got;
  EXPECT_NE(got.find("\r\nConnection: close\r\n"), std::string::npos) << got;
  EXPECT_EQ(got.find("path="), std::string::npos) << "no handler saw it";

  Client small(s.port());  // a head that fits the buffer every connection gets
  small.send("GET /small HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  EXPECT_NE(small.read_all().find("path=/small"), std::string::npos);

  holders.clear();
  ASSERT_TRUE(eventually([&] { return budget.used() == 0; })) << "the holders' memory is back";
  Client big(s.port());
  big.send("GET /big HTTP/1.1\r\nHost: x\r\nConnection: close\r\nX-Big: " +
           std::string(200 << 10, 'c') + "\r\n\r\n");
  EXPECT_NE(big.read_all().find("path=/big"), std::string::npos);
  EXPECT_TRUE(eventually([&] { return budget.used() == 0; }));
}

// The answer to a request does not depend on how its bytes arrive.
TEST(Server, RefusalDoesNotDependOnHowTheRequestArrives) {
  LiveServer s(answer_path);
  {
    // The version is judged once the request line has ended.
    Client c(s.port());
    c.send("GET / HTTP/2.0");
    std::this_thread::sleep_for(50ms);
    c.send("\r\nHost: x\r\n\r\n");
    EXPECT_EQ(c.read_all().substr(0, 12), "HTTP/1.1 505");
  }
  {
    // The limit counts every field, those of the first read too.
    Client c(s.port());
    std::string fields;
    for (int i = 0; fields.size() < (1 << 20); ++i)
      fields += "X-F" + std::to_string(i) + ": " + std::string(90, 'v') + "\r\n";
    c.send("GET / HTTP/1.1\r\nHost: x\r\n" + fields + "\r\n");
    EXPECT_EQ(c.read_all().substr(0, 12), "HTTP/1.1 431");
  }
}

TEST(Server, SlowClientIsCutOffByTheReadTimeout) {
  LiveServer s(answer_path, 300ms);
  Client c(s.port());
  c.send("GET / HTTP/1.1\r\nHost: x\r\n");  // and then nothing
  auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(c.closed_by_peer());
  EXPECT_LT(std::chrono::steady_clock::now() - start, 4s);
}

TEST(Server, IdleConnectionIsClosed) {
  LiveServer s(answer_path, 10s, 30s, 300ms);
  Client c(s.port());
  c.send("GET / HTTP/1.1\r\nHost: x\r\n\r\n");
  c.read_until("path=/");
  EXPECT_TRUE(c.closed_by_peer());
}

TEST(Server, ClientGoneMakesTheContextDone) {
  std::mutex mu;
  std::condition_variable cv;
  bool started = false, saw_done = false;
  std::string err;
  LiveServer s([&](http::ResponseWriter&, const http::Request& r) {
    EXPECT_FALSE(r.context().done()) << "the client is still there";
    {
      std::lock_guard lock(mu);
      started = true;
    }
    cv.notify_all();  // the test closes the client from here on
    auto until = std::chrono::steady_clock::now() + 5s;
    while (!r.context().done() && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(5ms);
    std::lock_guard lock(mu);
    saw_done = r.context().done();
    err = r.context().err().message();
    cv.notify_all();
  });
  Client c(s.port());
  c.send("GET / HTTP/1.1\r\nHost: x\r\n\r\n");
  std::unique_lock lock(mu);
  cv.wait_for(lock, 5s, [&] { return started; });
  c.close();
  cv.wait_for(lock, 6s, [&] { return saw_done; });
  EXPECT_TRUE(saw_done);
  EXPECT_EQ(err, "context canceled");
}

TEST(Server, HeaderValueCannotSplitTheResponse) {
  LiveServer s([](http::ResponseWriter& w, const http::Request& r) {
    w.header().set("Location", r.url->path);  // a decoded path can hold CR and LF
    w.write_header(302);
  });
  Client c(s.port());
  c.send("GET /%0d%0aSet-Cookie:%20x=1 HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  std::string got = c.read_all();
  EXPECT_NE(got.find("Location: /  Set-Cookie: x=1\r\n"), std::string::npos) << got;
  EXPECT_EQ(got.find("\r\nSet-Cookie"), std::string::npos) << got;
}

TEST(Server, BodiesByLengthAndChunksAndContinue) {
  LiveServer s([](http::ResponseWriter& w, const http::Request& r) {
    std::string body;
    char buf[3];
    std::size_t n = 0;
    while (!r.body->read(buf, n) && n > 0) body.append(buf, n);
    w.write("got=" + body);
  });
  struct Case {
    const char* request;
    const char* body;
  } cases[] = {
      {"POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 11\r\n\r\nhello world", "got=hello world"},
      {"POST / HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n"
       "6;ext=1\r\n world\r\n0\r\nTrailer: t\r\n\r\n",
       "got=hello world"},
  };
  for (const auto& c : cases) {
    Client cl(s.port());
    cl.send(c.request);
    cl.send("GET / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    std::string all = cl.read_all();
    EXPECT_NE(all.find(c.body), std::string::npos) << c.request << all;
    EXPECT_EQ(Client::count(all, "HTTP/1.1 200 OK"), 2) << "the next request still parses";
  }

  Client cl(s.port());
  cl.send("POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 4\r\nExpect: 100-continue\r\n\r\n");
  EXPECT_NE(cl.read_until("\r\n\r\n").find("HTTP/1.1 100 Continue\r\n\r\n"), std::string::npos)
      << "asked for when the handler reads the body";
  cl.send("data");
  EXPECT_NE(cl.read_until("got=data").find("got=data"), std::string::npos);
}

TEST(Server, UnreadBodyIsSkippedOrEndsTheConnection) {
  LiveServer s(answer_path);
  {
    Client c(s.port());
    c.send(
        "POST /small HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\n\r\nabcde"
        "GET /next HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    std::string all = c.read_all();
    EXPECT_NE(all.find("path=/small"), std::string::npos);
    EXPECT_NE(all.find("path=/next"), std::string::npos) << "a small body is skipped";
  }
  {
    Client c(s.port());
    c.send("POST /big HTTP/1.1\r\nHost: x\r\nContent-Length: 10000000\r\n\r\nabc");
    std::string all = c.read_all();
    EXPECT_NE(all.find("path=/big"), std::string::npos);
    EXPECT_NE(all.find("Connection: close\r\n"), std::string::npos);
  }
  {
    Client c(s.port());
    c.send("POST /held HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\nExpect: 100-continue\r\n\r\n");
    std::string all = c.read_all();
    EXPECT_NE(all.find("path=/held"), std::string::npos);
    EXPECT_EQ(all.find("100 Continue"), std::string::npos) << "the handler never asked for it";
    EXPECT_NE(all.find("Connection: close\r\n"), std::string::npos);
  }
}

TEST(Server, HandlerThatThrowsCostsOnlyItsConnection) {
  LiveServer s([](http::ResponseWriter& w, const http::Request& r) {
    if (r.url->path == "/throw") throw std::runtime_error("boom");
    if (r.url->path == "/throw-int") throw 42;
    w.write("fine");
  });
  {
    Client c(s.port());
    c.send("GET /throw HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_EQ(c.read_all(), "");
  }
  {
    Client c(s.port());
    c.send("GET /throw-int HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_EQ(c.read_all(), "");
  }
  Client c(s.port());
  c.send("GET / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  EXPECT_NE(c.read_all().find("fine"), std::string::npos);
  auto d = s.diagnostics();
  ASSERT_EQ(d.size(), 2u);
  EXPECT_NE(d[0].find("http: panic serving 127.0.0.1:"), std::string::npos) << d[0];
  EXPECT_NE(d[0].find("boom"), std::string::npos);
}

TEST(Server, OutOfDescriptorsIsRetriedNotFatal) {
  LiveServer s(answer_path);
  {
    Client warm(s.port());  // the server is up and serving before the descriptors go
    warm.send("GET / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    ASSERT_NE(warm.read_all().find("path=/"), std::string::npos);
  }
  rlimit old{};
  getrlimit(RLIMIT_NOFILE, &old);
  // Use up the descriptors with clients, so the server cannot accept.
  std::vector<int> held;
  rlimit low = old;
  low.rlim_cur = 64;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  for (int i = 0; i < 64; ++i) {
    int fd = ::dup(0);
    if (fd < 0) break;
    held.push_back(fd);
  }
  // The descriptors are gone: release two for one client socket and let the
  // server's accept fail for lack of one.
  ::close(held.back());
  held.pop_back();
  auto c = std::make_unique<Client>(s.port());
  ASSERT_TRUE(c->connected());
  c->send("GET /late HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  std::this_thread::sleep_for(200ms);
  for (int fd : held) ::close(fd);
  setrlimit(RLIMIT_NOFILE, &old);
  EXPECT_NE(c->read_all().find("path=/late"), std::string::npos) << "served once accept worked";
  auto d = s.diagnostics();
  ASSERT_FALSE(d.empty());
  EXPECT_NE(d[0].find("http: Accept error: accept tcp 127.0.0.1:"), std::string::npos) << d[0];
  EXPECT_NE(d[0].find("too many open files; retrying in 5ms"), std::string::npos) << d[0];
}

TEST(Server, ListenErrors) {
  http::Server a;
  a.addr = "127.0.0.1:0";
  ASSERT_FALSE(a.listen());
  http::Server b;
  b.addr = "127.0.0.1:" + std::to_string(a.port());
  base::Error err = b.listen();
  EXPECT_NE(err.message().find("bind: address already in use"), std::string::npos) << err.message();
  for (const char* bad : {":-1", ":70000", ":x"}) {
    http::Server c;
    c.addr = bad;
    EXPECT_NE(c.listen().message().find("invalid port"), std::string::npos) << bad;
  }
}

// What a stop reports: an idle connection closes at once, an answer the
// client never reads is cut at the deadline; close() reports nothing.
TEST(Server, ShutdownReportsWhatItDrainedAndCut) {
  static const std::string big(16 << 20, 'x');  // more than the socket buffers hold
  struct Case {
    const char* name;
    bool graceful;
    bool stuck;  // the client never reads its answer
    std::optional<http::Server::StopReport> report;
  } cases[] = {
      {"shutdown, idle", true, false, http::Server::StopReport{0, 0}},
      {"shutdown, stuck", true, true, http::Server::StopReport{0, 1}},
      {"close, stuck", false, true, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    http::Server srv;
    srv.addr = "127.0.0.1:0";
    srv.threads = 2;
    srv.drain_timeout = 300ms;
    srv.handler = [&c](http::ResponseWriter& w, const http::Request&) {
      w.write_static(c.stuck ? std::string_view(big) : std::string_view("ok"));
    };
    ASSERT_FALSE(srv.listen());
    base::Error result;
    std::thread serving([&] { result = srv.serve(); });
    Client client(srv.port());
    client.send("GET / HTTP/1.1\r\nHost: x\r\n\r\n");
    client.read_until(c.stuck ? "\r\n\r\n" : "ok");
    auto start = std::chrono::steady_clock::now();
    if (c.graceful)
      srv.shutdown();
    else
      srv.close();
    serving.join();
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(result.message(), "http: Server closed");
    ASSERT_EQ(srv.stop_report().has_value(), c.report.has_value());
    if (c.report) {
      EXPECT_EQ(srv.stop_report()->drained, c.report->drained);
      EXPECT_EQ(srv.stop_report()->cut, c.report->cut);
    }
    EXPECT_EQ(took >= 300ms, c.graceful && c.stuck) << "waited for the deadline";
    if (!c.stuck) {
      EXPECT_TRUE(client.closed_by_peer());
    }
  }
}

// Where a handler waits for the test: it arrives, and goes on once opened.
class Gate {
 public:
  void arrive_and_wait() {
    std::unique_lock lock(mu_);
    arrived_ = true;
    cv_.notify_all();
    cv_.wait_for(lock, 5s, [this] { return open_; });
  }
  bool wait_arrived() {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, 5s, [this] { return arrived_; });
  }
  void open() {
    std::lock_guard lock(mu_);
    open_ = true;
    cv_.notify_all();
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool arrived_ = false;
  bool open_ = false;
};

// An answer in progress when shutdown() is called finishes once its client
// reads, whatever it was waiting for at that moment: the client's window,
// a sendfile, the rest of a chunked answer, the handler after a flush, or the
// request body, with or without 100 Continue. An answer that had not begun
// says "Connection: close". The client takes nothing until the stop began.
TEST(Server, ShutdownFinishesTheAnswerWaitingAtTheStop) {
  // More than the socket buffers of both sides hold, in bytes that show a
  // piece out of place.
  static const std::string big = [] {
    std::string s(16 << 20, '\0');
    for (std::size_t i = 0; i < s.size(); ++i) s[i] = static_cast<char>('a' + i * 7 % 26);
    return s;
  }();
  static const SealedFile sealed(big.substr(1));
  const std::string& sealed_bytes = sealed.bytes;
  ASSERT_GE(sealed.copy.fd(), 0);
  constexpr std::size_t kPiece = 4096;
  static const std::string chunked = [] {
    std::string s;
    for (std::size_t at = 0; at < big.size(); at += kPiece)
      s += "1000\r\n" + big.substr(at, kPiece) + "\r\n";
    return s + "0\r\n\r\n";
  }();
  const std::string date = "Date: Mon, 02 Jan 2006 15:04:05 GMT\r\n";
  const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n" + date;
  auto length = [](std::size_t n) { return "Content-Length: " + std::to_string(n) + "\r\n"; };

  enum class Wait { Write, Handler, Body, Continue };
  struct Case {
    const char* name;
    std::string request;
    Wait wait;          // what the answer waits for when the stop comes
    std::string after;  // what the client sends once the stop began
    std::string want;
  } cases[] = {
      {"the client's window", "GET /write HTTP/1.1\r\nHost: x\r\n\r\n", Wait::Write, "",
       head + length(big.size()) + "\r\n" + big},
      {"a sendfile of a compiled-in file", "GET /sendfile HTTP/1.1\r\nHost: x\r\n\r\n", Wait::Write,
       "", head + length(sealed_bytes.size()) + "\r\n" + sealed_bytes},
      {"a chunked answer", "GET /chunked HTTP/1.1\r\nHost: x\r\n\r\n", Wait::Write, "",
       head + "Transfer-Encoding: chunked\r\n\r\n" + chunked},
      {"the handler, after a flush", "GET /flush HTTP/1.1\r\nHost: x\r\n\r\n", Wait::Handler, "",
       head + length(big.size() + 4) + "\r\n" + big + "rest"},
      {"the request body", "POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 10\r\n\r\nhello",
       Wait::Body, "world", head + length(14) + "Connection: close\r\n\r\ngot=helloworld"},
      {"the body after 100 Continue",
       "POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\nExpect: 100-continue\r\n\r\n",
       Wait::Continue, "hello",
       "HTTP/1.1 100 Continue\r\n\r\n" + head + length(9) + "Connection: close\r\n\r\ngot=hello"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Gate gate;
    http::Server srv;
    srv.addr = "127.0.0.1:0";
    srv.threads = 2;
    srv.drain_timeout = 5s;
    srv.handler = [&](http::ResponseWriter& w, const http::Request& r) {
      w.header().set("Content-Type", "text/plain");
      w.header().set("Date", "Mon, 02 Jan 2006 15:04:05 GMT");
      const std::string& path = r.url->path;
      if (path == "/write" || path == "/flush") {
        w.header().set("Content-Length", std::to_string(big.size() + (path == "/flush" ? 4 : 0)));
        w.write(big);
        if (path == "/flush") {
          w.flush();
          gate.arrive_and_wait();
          w.write("rest");
        }
      } else if (path == "/sendfile") {
        w.header().set("Content-Length", std::to_string(sealed_bytes.size()));
        w.write_file(sealed.node, 0, sealed_bytes.size());
      } else if (path == "/chunked") {
        for (std::size_t at = 0; at < big.size(); at += kPiece) {
          w.write(std::string_view(big).substr(at, kPiece));
          w.flush();
        }
      } else {
        std::string body;
        char buf[64];
        std::size_t n = 0;
        while (!r.body->read(buf, n) && n > 0) {
          body.append(buf, n);
          if (body.size() == 5) gate.arrive_and_wait();
        }
        w.write("got=" + body);
      }
    };
    ASSERT_FALSE(srv.listen());
    std::thread serving([&] { srv.serve(); });
    Client client(srv.port(), 4096);
    client.send(c.request);
    std::string got;
    if (c.wait == Wait::Write)
      std::this_thread::sleep_for(200ms);  // the server has filled the buffers by then
    else if (c.wait == Wait::Continue)
      got = client.read_until("\r\n\r\n");
    else
      ASSERT_TRUE(gate.wait_arrived());
    const auto start = std::chrono::steady_clock::now();
    srv.shutdown();
    gate.open();
    client.send(c.after);
    got += client.read_all();
    serving.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s) << "waited for the deadline";
    EXPECT_EQ(got.size(), c.want.size());
    EXPECT_TRUE(got == c.want) << got.substr(0, 300);
    ASSERT_TRUE(srv.stop_report());
    EXPECT_EQ(srv.stop_report()->drained, 1u);
    EXPECT_EQ(srv.stop_report()->cut, 0u);
  }
}

// An answer that ended during the stop counts as drained, not cut, while its
// connection still reads on for a moment after it at the deadline.
TEST(Server, ShutdownCountsAnAnswerThatEndedAsDrainedAtTheDeadline) {
  Gate gate;
  http::Server srv;
  srv.addr = "127.0.0.1:0";
  srv.threads = 2;
  srv.drain_timeout = 200ms;  // shorter than the linger after a closing answer
  srv.handler = [&](http::ResponseWriter& w, const http::Request&) {
    gate.arrive_and_wait();
    w.write("ok");
  };
  ASSERT_FALSE(srv.listen());
  std::thread serving([&] { srv.serve(); });
  Client client(srv.port());
  // The second request is still unread when the first answer closes.
  client.send("GET /a HTTP/1.1\r\nHost: x\r\n\r\nGET /b HTTP/1.1\r\nHost: x\r\n\r\n");
  ASSERT_TRUE(gate.wait_arrived());
  srv.shutdown();
  gate.open();
  EXPECT_NE(client.read_until("ok").find("Connection: close\r\n"), std::string::npos);
  serving.join();
  ASSERT_TRUE(srv.stop_report());
  EXPECT_EQ(srv.stop_report()->drained, 1u);
  EXPECT_EQ(srv.stop_report()->cut, 0u);
}

// Connections the kernel has completed but the server not yet taken when
// shutdown() comes are answered, not reset with the listening socket, which
// refuses new ones at once, even while every worker runs a handler.
TEST(Server, ShutdownAnswersTheConnectionsWaitingToBeTaken) {
  Gate gate;
  http::Server srv;
  srv.addr = "127.0.0.1:0";
  srv.threads = 1;  // held by the first request, so the others wait in the kernel's queue
  srv.drain_timeout = 5s;
  srv.handler = [&](http::ResponseWriter& w, const http::Request& r) {
    if (r.url->path == "/hold") gate.arrive_and_wait();
    answer_path(w, r);
  };
  ASSERT_FALSE(srv.listen());
  const int port = srv.port();
  std::thread serving([&] { srv.serve(); });
  Client held(port);
  held.send("GET /hold HTTP/1.1\r\nHost: x\r\n\r\n");
  ASSERT_TRUE(gate.wait_arrived());
  std::vector<std::unique_ptr<Client>> waiting;
  for (int i = 0; i < 3; ++i) {
    auto& c = waiting.emplace_back(std::make_unique<Client>(port));
    ASSERT_TRUE(c->connected());
    c->send("GET /w" + std::to_string(i) + " HTTP/1.1\r\nHost: x\r\n\r\n");
  }
  srv.shutdown();
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (Client(port).connected()) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "still accepting after the stop";
    std::this_thread::sleep_for(5ms);
  }
  gate.open();
  EXPECT_NE(held.read_all().find("path=/hold"), std::string::npos);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const std::string got = waiting[i]->read_all();
    EXPECT_NE(got.find("\r\nConnection: close\r\n"), std::string::npos) << got;
    EXPECT_NE(got.find("path=/w" + std::to_string(i)), std::string::npos) << got;
  }
  serving.join();
  ASSERT_TRUE(srv.stop_report());
  EXPECT_EQ(srv.stop_report()->drained, 4u);
  EXPECT_EQ(srv.stop_report()->cut, 0u);
}

}  // namespace
