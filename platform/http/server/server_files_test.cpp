#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "platform/fs/testing/sealed_file.h"
#include "platform/http/server/testing/live_server.h"

namespace {

using fs::testing::SealedFile;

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

}  // namespace
