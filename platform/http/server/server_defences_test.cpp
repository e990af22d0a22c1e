#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/http/server/head_budget.h"
#include "platform/http/server/testing/live_server.h"

namespace {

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

}  // namespace
