/*
 * Checks http::ServerResponse byte by byte, with a fake transport in place of a socket. The usual
 * test starts a response on the fake, writes and flushes as a handler would, then finishes it;
 * whatever is still queued is drained into the same string that took the earlier sends. That
 * string is split into head and body for comparison. The fake also checks the hand-over of the
 * output queue: it may not be handed off twice without being taken back between, nor taken back
 * without a hand-off.
 */
#include "platform/http/server_response.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>

namespace {

// A socket that takes everything it is given, or nothing (a full socket), or
// fails. With `prompt`, a flushed answer is sent while the handler runs on,
// as when the handler does not return at once.
struct FakeTransport final : http::ServerResponse::Transport {
  // Full reports success yet consumes nothing, so the queue keeps its bytes; only Fails returns an
  // error.
  enum Mode { Takes, Full, Fails } mode = Takes;
  bool prompt = false;
  std::string sent;
  int sends = 0;
  http::OutputQueue* handed = nullptr;
  base::Error sent_meanwhile;
  bool must_close_after = false;

  base::Error send_now(http::OutputQueue& out) override {
    ++sends;
    if (mode == Fails) return base::Error(std::make_error_code(std::errc::broken_pipe));
    if (mode == Full) return {};
    drain(out);
    return {};
  }
  void hand_off(http::OutputQueue& out) override {
    EXPECT_EQ(handed, nullptr) << "handed off twice";
    handed = &out;
    if (prompt) sent_meanwhile = send_now(out);
  }
  // The exchange clears the stored error, so it is reported once; a response that must keep
  // failing has to remember it itself.
  base::Error take_back() override {
    EXPECT_NE(handed, nullptr) << "taken back, never handed off";
    handed = nullptr;
    return std::exchange(sent_meanwhile, {});
  }
  bool must_close() override { return must_close_after; }

  // Ignores the mode, so a test can collect the leftovers even from a full or failing socket. Each
  // round takes up to 64 pieces and consumes exactly the bytes it copied, until the queue is
  // empty.
  void drain(http::OutputQueue& out) {
    iovec iov[64];
    while (!out.empty()) {
      int n = out.gather(iov, 64);
      std::size_t total = 0;
      for (int i = 0; i < n; ++i) {
        sent.append(static_cast<const char*>(iov[i].iov_base), iov[i].iov_len);
        total += iov[i].iov_len;
      }
      out.consume(total);
    }
  }
};

struct Wire {
  std::string head;  // status line and fields, without Date
  std::string body;
};

// Splits what went out into the head (with the Date field removed, since it
// changes) and the body.
Wire split(const std::string& bytes) {
  std::size_t end = bytes.find("\r\n\r\n");
  EXPECT_NE(end, std::string::npos) << bytes;
  Wire w;
  // The two extra bytes keep the line end of the last field, which is why the expected heads end
  // in a single CRLF.
  std::string head = bytes.substr(0, end + 2);
  std::size_t d = head.find("Date: ");
  EXPECT_NE(d, std::string::npos) << "every answer has a Date";
  if (d != std::string::npos) head.erase(d, head.find("\r\n", d) + 2 - d);
  w.head = head;
  w.body = bytes.substr(end + 4);
  return w;
}

// The transport is declared first, so it is built before the response and destroyed after it.
// start gets its address, so an Exchange must stay where it was built.
struct Exchange {
  FakeTransport t;
  http::ServerResponse r;
  explicit Exchange(http::ExchangeInfo info = {}) { r.start(info, &t); }
  Wire finish() {
    r.finish();
    t.drain(r.output());
    return split(t.sent);
  }
};

TEST(ServerResponse, SmallBodyGetsContentLengthAndSniffedType) {
  Exchange x;
  x.r.write("<!doctype html><p>hi");
  Wire w = x.finish();
  EXPECT_EQ(w.head,
            "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n"
            "Content-Length: 20\r\n");
  EXPECT_EQ(w.body, "<!doctype html><p>hi");
  EXPECT_EQ(x.t.sends, 0) << "nothing goes out before the handler returns";
  EXPECT_FALSE(x.r.closes());
}

TEST(ServerResponse, FlushCommitsChunkedAndHandsTheBytesOff) {
  for (bool prompt : {false, true}) {
    SCOPED_TRACE(prompt ? "sent while the handler runs on" : "handler returns at once");
    Exchange x;
    x.t.prompt = prompt;
    x.r.write("<div>one</div>");
    ASSERT_FALSE(x.r.flush());
    ASSERT_EQ(x.t.handed, &x.r.output()) << "the flushed bytes are the connection's to send";
    EXPECT_EQ(x.t.sends, prompt ? 1 : 0);
    x.r.write("two");
    EXPECT_NE(x.t.handed, nullptr) << "a write that stays in the buffer leaves them alone";
    x.r.finish();
    EXPECT_EQ(x.t.handed, nullptr) << "taken back before the end is added";
    if (!prompt) {
      iovec iov[8];
      std::string queued;
      for (int i = 0, n = x.r.output().gather(iov, 8); i < n; ++i)
        queued.append(static_cast<const char*>(iov[i].iov_base), iov[i].iov_len);
      // Chunk sizes are hexadecimal: the 14 bytes of the div give e, the second write gives 3, and
      // the zero chunk ends the body.
      EXPECT_TRUE(queued.ends_with("\r\n\r\ne\r\n<div>one</div>\r\n3\r\ntwo\r\n0\r\n\r\n"))
          << "the flush and the end of the answer leave together: " << queued;
    }
    // In the prompt case the head and first chunk are already in sent; draining the rest makes
    // both cases comparable.
    x.t.drain(x.r.output());
    Wire w = split(x.t.sent);
    EXPECT_NE(w.head.find("Transfer-Encoding: chunked\r\n"), std::string::npos);
    EXPECT_EQ(w.body, "e\r\n<div>one</div>\r\n3\r\ntwo\r\n0\r\n\r\n");
    EXPECT_EQ(w.head.find("Content-Length"), std::string::npos);
  }
}

TEST(ServerResponse, Http10WithoutLengthEndsWithTheConnection) {
  Exchange x({.head = false, .http11 = false, .keep_alive = true, .keep_alive_10 = true});
  x.r.write("<p>x");
  // The flush commits the head while the body length is still unknown, and HTTP/1.0 has no chunks,
  // so only closing can mark the end.
  x.r.flush();
  Wire w = x.finish();
  EXPECT_EQ(w.body, "<p>x") << "no chunk framing on HTTP/1.0";
  EXPECT_EQ(w.head.substr(0, 17), "HTTP/1.0 200 OK\r\n");
  EXPECT_TRUE(x.r.closes());
  EXPECT_EQ(w.head.find("Connection: keep-alive"), std::string::npos);
}

TEST(ServerResponse, Http10KeepAliveIsAnsweredWhenTheLengthIsKnown) {
  Exchange x({.head = false, .http11 = false, .keep_alive = true, .keep_alive_10 = true});
  // Not flushed, the three bytes are still buffered at finish, so their length can go into the
  // head and the connection can stay open.
  x.r.write("abc");
  Wire w = x.finish();
  EXPECT_NE(w.head.find("Content-Length: 3\r\n"), std::string::npos);
  EXPECT_NE(w.head.find("Connection: keep-alive\r\n"), std::string::npos);
  EXPECT_FALSE(x.r.closes());
}

TEST(ServerResponse, LargeBodyOverflowsTheBufferIntoChunks) {
  Exchange x;
  std::string big(5000, 'a');
  x.r.write(big);
  Wire w = x.finish();
  EXPECT_NE(w.head.find("Transfer-Encoding: chunked"), std::string::npos);
  // 5000 is 1388 in hexadecimal; the whole write goes out as one chunk.
  EXPECT_EQ(w.body, "1388\r\n" + big + "\r\n0\r\n\r\n");
}

TEST(ServerResponse, HeadKeepsTheHeadersOfGetWithoutBody) {
  Exchange x({.head = true});
  x.r.write("<!doctype html>");
  Wire w = x.finish();
  EXPECT_EQ(w.head,
            "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n"
            "Content-Length: 15\r\n");
  EXPECT_EQ(w.body, "");

  // Flushed before the end, the length is not known when the head is fixed, so unlike above no
  // Content-Length can be given.
  Exchange flushed({.head = true});
  flushed.r.write("<!doctype html>");
  flushed.r.flush();
  Wire f = flushed.finish();
  EXPECT_EQ(f.head.find("Transfer-Encoding"), std::string::npos) << "no framing header for HEAD";
  EXPECT_EQ(f.head.find("Content-Length"), std::string::npos);
  EXPECT_NE(f.head.find("Content-Type: text/html"), std::string::npos);
  EXPECT_EQ(f.body, "");
}

TEST(ServerResponse, StatusesWithoutBody) {
  for (int code : {204, 304}) {
    Exchange x;
    x.r.header().set("Content-Type", "text/plain");
    x.r.write_header(code);
    EXPECT_TRUE(x.r.write("x")) << code << ": a body is refused";
    Wire w = x.finish();
    EXPECT_EQ(w.body, "") << code;
    EXPECT_EQ(w.head.find("Transfer-Encoding"), std::string::npos) << code;
    EXPECT_EQ(w.head.find("Content-Length"), std::string::npos) << code;
  }
}

TEST(ServerResponse, EmptyBodyHasNoContentType) {
  Exchange x;
  x.r.write_header(500);
  Wire w = x.finish();
  // DetectContentType answers text/plain even for empty data, so the type has to be left out on
  // purpose when no body was written.
  EXPECT_EQ(w.head, "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\n");
}

TEST(ServerResponse, WriteHeaderOnlyOnce) {
  Exchange x;
  x.r.write_header(404);
  x.r.write_header(200);
  x.r.write("gone");
  EXPECT_EQ(x.r.status(), 404);
  Wire w = x.finish();
  EXPECT_EQ(w.head.substr(0, 24), "HTTP/1.1 404 Not Found\r\n");
}

TEST(ServerResponse, HeaderValuesCannotSplitTheAnswer) {
  Exchange x;
  // The length 24 is explicit because the value holds a NUL, at which a plain C string would end.
  x.r.header().set("Location", std::string("/de/\r\nSet-Cookie: x=1\n\0y", 24));
  x.r.write_header(302);
  Wire w = x.finish();
  // CR, LF and NUL each become one space: two after /de/, two before y.
  EXPECT_NE(w.head.find("Location: /de/  Set-Cookie: x=1  y\r\n"), std::string::npos) << w.head;
  EXPECT_EQ(w.head.find("\r\nSet-Cookie"), std::string::npos);
  EXPECT_EQ(w.head.find('\0'), std::string::npos);
}

TEST(ServerResponse, DeclaredLengthIsEnforced) {
  Exchange x;
  x.r.header().set("Content-Length", "4");
  EXPECT_FALSE(x.r.write("ab"));
  // 2 bytes written plus 3 would exceed 4; the write is refused whole, so not even the c and d
  // that would fit go out.
  EXPECT_TRUE(x.r.write("cde")) << "more than declared";
  Wire w = x.finish();
  EXPECT_NE(w.head.find("Content-Length: 4"), std::string::npos);
  EXPECT_EQ(w.body, "ab");
  EXPECT_TRUE(x.r.closes()) << "a short body must end the connection";
}

TEST(ServerResponse, StaticBytesAreNotCopied) {
  // Static storage keeps the bytes alive as long as the queue may point at them.
  static const std::string file(20000, 'f');
  Exchange x;
  x.t.mode = FakeTransport::Full;
  x.r.header().set("Content-Length", std::to_string(file.size()));
  ASSERT_FALSE(x.r.write_static(file));
  x.r.finish();
  iovec iov[8];
  int n = x.r.output().gather(iov, 8);
  ASSERT_EQ(n, 2) << "the head, then the file where it lies";
  // Equal addresses, not just equal bytes, prove that the queue refers to the caller's memory.
  EXPECT_EQ(iov[1].iov_base, file.data());
  EXPECT_EQ(iov[1].iov_len, file.size());
}

TEST(ServerResponse, CloseIsAnnouncedOnHttp11) {
  Exchange asked({.keep_alive = false});
  asked.r.write("x");
  Wire w = asked.finish();
  EXPECT_NE(w.head.find("Connection: close\r\n"), std::string::npos);
  EXPECT_TRUE(asked.r.closes());

  Exchange body;
  body.t.must_close_after = true;
  body.r.write("x");
  Wire b = body.finish();
  EXPECT_NE(b.head.find("Connection: close\r\n"), std::string::npos);
  EXPECT_TRUE(body.r.closes());
}

// Requests refused before any handler: plain text, HTTP/1.1 whatever the
// request spoke, the fields in their fixed order, and the connection closes.
TEST(ServerResponse, RefusalsAreWrittenWholeAndClose) {
  struct Case {
    int status;
    const char* text;
    const char* reason;
    const char* body;
  } cases[] = {
      {400, "missing required Host header", "Bad Request",
       "400 Bad Request: missing required Host header"},
      {400, "", "Bad Request", "400 Bad Request"},
      {417, "", "Expectation Failed", "417 Expectation Failed"},
      {431, "", "Request Header Fields Too Large", "431 Request Header Fields Too Large"},
      {501, "unsupported transfer encoding", "Not Implemented",
       "501 Not Implemented: unsupported transfer encoding"},
      {505, "unsupported protocol version", "HTTP Version Not Supported",
       "505 HTTP Version Not Supported: unsupported protocol version"},
  };
  for (const Case& c : cases) {
    FakeTransport t;
    http::ServerResponse r;
    r.start({.http11 = false}, &t);  // what the refused request said does not matter
    r.header().set("X-Left", "over");
    r.refuse(c.status, c.text, &t);
    t.drain(r.output());
    std::string sent = t.sent;
    std::size_t d = sent.find("Date: ");
    ASSERT_NE(d, std::string::npos) << sent;
    // Only the value after the 6 bytes of the field name is masked, not the field, so its place in
    // the order is still checked.
    sent.replace(d + 6, sent.find("\r\n", d) - d - 6, "*");
    EXPECT_EQ(sent, "HTTP/1.1 " + std::to_string(c.status) + " " + c.reason +
                        "\r\nContent-Type: text/plain; charset=utf-8\r\nDate: *\r\n"
                        "Content-Length: " +
                        std::to_string(std::strlen(c.body)) + "\r\nConnection: close\r\n\r\n" +
                        c.body);
    EXPECT_TRUE(r.closes());
  }
}

TEST(ServerResponse, FailedSendIsReportedAndSticks) {
  Exchange x;
  x.t.mode = FakeTransport::Fails;
  // Without prompt the fake would not try to send on hand_off, and there would be no error to
  // report.
  x.t.prompt = true;
  x.r.write("abc");
  EXPECT_FALSE(x.r.flush()) << "the send happens after flush returns";
  base::Error err = x.r.flush();
  EXPECT_TRUE(err) << "the next flush reports it";
  // take_back gave the error only once, so the response itself must have kept it for these calls.
  EXPECT_EQ(x.r.write("more"), err);
  EXPECT_EQ(x.r.write_static(std::string(5000, 'x')), err);
  EXPECT_TRUE(x.r.closes());
}

TEST(ServerResponse, WhatTheSocketCannotTakeWaits) {
  Exchange x;
  x.t.mode = FakeTransport::Full;
  x.r.write("<p>abc");
  EXPECT_FALSE(x.r.flush());
  EXPECT_FALSE(x.r.output().empty()) << "kept for after the handler";
  // The drain in finish ignores the mode, as if the socket had room again; the 6 flushed bytes
  // come out before the end of the answer.
  Wire w = x.finish();
  EXPECT_EQ(w.body, "6\r\n<p>abc\r\n0\r\n\r\n");
}

}  // namespace
