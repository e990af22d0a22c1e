#include <sys/resource.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/http/server/testing/live_server.h"

namespace {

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

// Descriptors open in this process.
std::size_t OpenDescriptors() {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

TEST(Server, OutOfDescriptorsIsRetriedNotFatal) {
  LiveServer s(answer_path);
  const std::size_t before = OpenDescriptors();
  {
    Client warm(s.port());  // the server is up and serving before the descriptors go
    warm.send("GET / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    ASSERT_NE(warm.read_all().find("path=/"), std::string::npos);
  }
  // The warm connection is gone, and freed at the end of its loop turn,
  // before the descriptors are: UBSan's check of the free's virtual call
  // opens a pipe, and without one it reports the object as no object.
  for (int i = 0; i < 200 && OpenDescriptors() > before; ++i) std::this_thread::sleep_for(5ms);
  std::this_thread::sleep_for(50ms);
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

// A plain bind comes first, so a socket that holds the port fails the start
// whatever it is, SO_REUSEPORT ones of this very user included, on every
// local address as on one.
TEST(Server, ListenFailsAgainstAnyHolderOfThePort) {
  struct Case {
    const char* name;
    bool reuseport;
    bool listening;
  } cases[] = {
      {"a listening socket", false, true},
      {"a listening SO_REUSEPORT socket", true, true},
      {"a bound SO_REUSEPORT socket", true, false},
  };
  for (const auto& c : cases) {
    for (const char* host : {"127.0.0.1", ""}) {
      SCOPED_TRACE(std::string(c.name) + ", server on \"" + host + "\"");
      const int holder = ::socket(AF_INET, SOCK_STREAM, 0);
      ASSERT_GE(holder, 0);
      const int on = 1;
      if (c.reuseport) ::setsockopt(holder, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
      if (c.listening) {
        ASSERT_EQ(::listen(holder, 8), 0);
      }
      socklen_t len = sizeof a;
      ::getsockname(holder, reinterpret_cast<sockaddr*>(&a), &len);
      http::Server srv;
      srv.addr = std::string(host) + ":" + std::to_string(ntohs(a.sin_port));
      const base::Error err = srv.listen();
      EXPECT_NE(err.message().find("bind: address already in use"), std::string::npos)
          << err.message();
      ::close(holder);
    }
  }
}

}  // namespace
