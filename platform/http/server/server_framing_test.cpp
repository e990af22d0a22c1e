/*
 * Sends hand-written request bytes over a socket to a running server and checks the raw bytes that
 * come back, since framing faults show only there. A test starts a LiveServer around a handler,
 * writes requests through a Client, and reads either up to an expected text or to the end of the
 * connection. Many requests end with "Connection: close" so that reading to the end finishes.
 * Handlers run on other threads than the test, so what they record for it is kept in atomics.
 */
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "platform/http/server/testing/live_server.h"

namespace {

TEST(Server, KeepAliveAndPipeliningAnswerInOrder) {
  LiveServer s(answer_path);
  Client c(s.port());
  ASSERT_TRUE(c.connected());
  // All three requests leave in one send, so the later ones can already be with the server while
  // it answers the first. They must be answered in turn, not dropped with the read that brought
  // them.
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

// The handler sets no length. Without a flush the whole body is known when it returns, so the head
// can say 8 bytes. A flush sends the head before the length is known: HTTP/1.1 then uses chunks,
// and HTTP/1.0, which has none, marks the end by closing.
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
    // A connection that stays open gives read_all() no end to wait for, so those cases stop at the
    // expected body instead.
    std::string got = c.closes ? cl.read_all() : cl.read_until(c.expect_body);
    std::size_t end = got.find("\r\n\r\n");
    ASSERT_NE(end, std::string::npos) << c.request;
    // The cut at end + 2 keeps the last header's own CRLF, so an expected line that ends in CRLF
    // matches in the last place too.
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
  // Zero means the handler has not got that far in this attempt.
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
    // Resetting here cannot race the previous handler: the final chunk read below comes only after
    // it returned, and so after its last store.
    flushed_at = returned_at = 0;
    Client c(s.port());
    c.send("GET / HTTP/1.1\r\nHost: x\r\n\r\n");
    std::string got = c.read_until("8\r\n<p>early\r\n");
    const Clock::rep arrived = Clock::now().time_since_epoch().count();
    ASSERT_NE(got.find("8\r\n<p>early\r\n"), std::string::npos) << got;
    // Still zero while the handler sleeps its 200ms; bytes held back until the return would find
    // it set.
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
    // The pauses follow a fixed pattern: 0, 397, 794 and so on up to 2382 µs at i = 6, then 279 at
    // i = 7.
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
    // Sizes are hexadecimal. The first chunk is "8", CRLF, the 8 bytes of "<i>0</i>" and CRLF, so
    // pos moves on by 1 + 2 + 8 + 2 = 13.
    std::size_t size = std::stoul(all.substr(pos, eol - pos), nullptr, 16);
    if (size == 0) {
      // One CRLF ends the line of the zero size, the other the empty trailer; equality also shows
      // that nothing follows.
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

TEST(Server, HeadAnswersHeadersOnly) {
  LiveServer s([](http::ResponseWriter& w, const http::Request&) { w.write("<!doctype html>"); });
  Client c(s.port());
  c.send(
      "HEAD / HTTP/1.1\r\nHost: x\r\n\r\nGET / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  std::string all = c.read_all();
  // Searching from 1 passes over the status line of the HEAD answer at 0.
  std::size_t second = all.find("HTTP/1.1 200", 1);
  ASSERT_NE(second, std::string::npos) << "the HEAD answer carried no body to confuse the next";
  std::string head = all.substr(0, second);
  EXPECT_NE(head.find("Content-Length: 15\r\n"), std::string::npos);
  EXPECT_NE(head.find("Content-Type: text/html"), std::string::npos);
  // A body sent by mistake would stand here, between the blank line and the next status line.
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
  // The last byte is the body of the GET answer, its target as the handler saw it.
  EXPECT_EQ(all.substr(all.size() - 1), "*");
}

TEST(Server, HeaderValueCannotSplitTheResponse) {
  LiveServer s([](http::ResponseWriter& w, const http::Request& r) {
    w.header().set("Location", r.url->path);  // a decoded path can hold CR and LF
    w.write_header(302);
  });
  Client c(s.port());
  c.send("GET /%0d%0aSet-Cookie:%20x=1 HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  std::string got = c.read_all();
  // CR and LF each become a space, hence two of them after the slash; the third space is the
  // decoded %20.
  EXPECT_NE(got.find("Location: /  Set-Cookie: x=1\r\n"), std::string::npos) << got;
  // The name itself rightly appears inside Location, so only one at the start of a line counts as
  // a split.
  EXPECT_EQ(got.find("\r\nSet-Cookie"), std::string::npos) << got;
}

TEST(Server, BodiesByLengthAndChunksAndContinue) {
  LiveServer s([](http::ResponseWriter& w, const http::Request& r) {
    std::string body;
    // Three bytes at a time make the handler read the 11-byte body in at least four calls, with
    // reads that don't line up with the chunks of 5 and 6.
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
    // Follows the body directly, so an extension, trailer or final CRLF left unread would be taken
    // for the start of this request.
    cl.send("GET / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    std::string all = cl.read_all();
    EXPECT_NE(all.find(c.body), std::string::npos) << c.request << all;
    EXPECT_EQ(Client::count(all, "HTTP/1.1 200 OK"), 2) << "the next request still parses";
  }

  Client cl(s.port());
  // The body is held back until the interim answer arrives; a server that waited for it without
  // sending 100 would leave both sides waiting.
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
    // Only 3 of the 10000000 announced bytes are sent and the client doesn't ask to close, so
    // read_all() ends only if the server gives up on the rest.
    c.send("POST /big HTTP/1.1\r\nHost: x\r\nContent-Length: 10000000\r\n\r\nabc");
    std::string all = c.read_all();
    EXPECT_NE(all.find("path=/big"), std::string::npos);
    EXPECT_NE(all.find("Connection: close\r\n"), std::string::npos);
  }
  {
    Client c(s.port());
    // Without a 100 the client may send the five bytes or leave them out, so the server can't tell
    // where a next request would begin, and closes.
    c.send("POST /held HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\nExpect: 100-continue\r\n\r\n");
    std::string all = c.read_all();
    EXPECT_NE(all.find("path=/held"), std::string::npos);
    EXPECT_EQ(all.find("100 Continue"), std::string::npos) << "the handler never asked for it";
    EXPECT_NE(all.find("Connection: close\r\n"), std::string::npos);
  }
}

}  // namespace
