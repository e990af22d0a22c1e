#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/fs/testing/sealed_file.h"
#include "platform/http/server/testing/live_server.h"

namespace {

using fs::testing::SealedFile;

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

// Connects `n` clients, each with a request sent, to wait in the kernel's
// queue while the workers are held.
std::vector<std::unique_ptr<Client>> ConnectWaiting(int port, int n) {
  std::vector<std::unique_ptr<Client>> waiting;
  for (int i = 0; i < n; ++i) {
    auto& c = waiting.emplace_back(std::make_unique<Client>(port));
    EXPECT_TRUE(c->connected());
    c->send("GET /w" + std::to_string(i) + " HTTP/1.1\r\nHost: x\r\n\r\n");
  }
  return waiting;
}

// Whether the port refuses new connections within five seconds of a stop.
bool StopsAccepting(int port) {
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (Client(port).connected()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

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
  auto waiting = ConnectWaiting(port, 3);
  srv.shutdown();
  ASSERT_TRUE(StopsAccepting(port)) << "still accepting after the stop";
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

// Each worker has a listening socket of its own, whose queue the kernel
// resets when the socket closes: what every queue holds at the stop is
// answered all the same, while every worker is held by a handler.
TEST(Server, ShutdownAnswersWhatTheQueuesOfEveryWorkerHold) {
  constexpr int kWorkers = 4;
  std::mutex mu;
  std::condition_variable cv;
  int held = 0;
  bool open = false;
  http::Server srv;
  srv.addr = "127.0.0.1:0";
  srv.threads = kWorkers;
  srv.drain_timeout = 5s;
  srv.handler = [&](http::ResponseWriter& w, const http::Request& r) {
    if (r.url->path == "/hold") {
      std::unique_lock lock(mu);
      ++held;
      cv.notify_all();
      cv.wait_for(lock, 5s, [&] { return open; });
    }
    answer_path(w, r);
  };
  ASSERT_FALSE(srv.listen());
  const int port = srv.port();
  std::thread serving([&] { srv.serve(); });
  // The kernel picks a connection's socket, so holders come until every
  // worker holds one; the others wait in the queues with the rest.
  std::vector<std::unique_ptr<Client>> holders;
  for (int tries = 0; tries < 64; ++tries) {
    auto& c = holders.emplace_back(std::make_unique<Client>(port));
    c->send("GET /hold HTTP/1.1\r\nHost: x\r\n\r\n");
    std::unique_lock lock(mu);
    if (cv.wait_for(lock, 200ms, [&] { return held == kWorkers; })) break;
  }
  {
    std::lock_guard lock(mu);
    ASSERT_EQ(held, kWorkers);
  }
  constexpr int kWaiting = 32;
  auto waiting = ConnectWaiting(port, kWaiting);
  srv.shutdown();
  ASSERT_TRUE(StopsAccepting(port)) << "still accepting after the stop";
  {
    std::lock_guard lock(mu);
    open = true;
  }
  cv.notify_all();
  for (auto& h : holders) EXPECT_NE(h->read_all().find("path=/hold"), std::string::npos);
  for (int i = 0; i < kWaiting; ++i) {
    SCOPED_TRACE(i);
    const std::string got = waiting[i]->read_all();
    EXPECT_NE(got.find("\r\nConnection: close\r\n"), std::string::npos) << got;
    EXPECT_NE(got.find("path=/w" + std::to_string(i)), std::string::npos) << got;
  }
  serving.join();
  ASSERT_TRUE(srv.stop_report());
  EXPECT_EQ(srv.stop_report()->drained, holders.size() + kWaiting);
  EXPECT_EQ(srv.stop_report()->cut, 0u);
}

}  // namespace
