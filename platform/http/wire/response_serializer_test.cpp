/*
 * Runs an http::ResponseSerializer against a scripted transport and checks the exact bytes, or the
 * pieces of its output queue, that an HTTP answer turns into. An Exchange starts the serializer; a
 * test then sets fields, writes and perhaps flushes, and Exchange::finish ends the answer and
 * drains the queue into the string that already holds whatever the transport sent earlier. That
 * string is cut by split into head and body, so the expectations need not know the current date.
 * The last tests look at the queue itself before it is drained, to tell bytes sent from memory
 * from spans sent out of a file.
 */
#include "platform/http/wire/response_serializer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/fs/testing/sealed_file.h"

namespace {

// A socket that takes everything it is given, or nothing (a full socket), or
// fails. With `prompt`, a flushed answer is sent while the handler runs on,
// as when the handler does not return at once.
struct FakeTransport final : http::ResponseSerializer::Transport {
  // Consulted by send_now alone. drain ignores it, so Exchange::finish collects the whole answer
  // even when the mode is Full or Fails.
  enum Mode { Takes, Full, Fails } mode = Takes;
  bool prompt = false;
  std::string sent;
  int sends = 0;
  // Set from hand_off until take_back. While it is set the queue is the transport's to send from,
  // and the two expectations below fail if the serializer hands off twice or takes back something
  // it never gave.
  http::OutputQueue* handed = nullptr;
  // Holds the result of a prompt send until take_back returns it. A send that fails after a flush
  // can therefore surface only at a later call, not at the flush that caused it.
  base::Error sent_meanwhile;
  bool must_close_after = false;

  base::Error send_now(http::OutputQueue& out) override {
    ++sends;
    if (mode == Fails) return base::Error(std::make_error_code(std::errc::broken_pipe));
    // A full socket is no error: the call succeeds and the queue keeps every byte, unlike Fails,
    // which also leaves the queue alone but reports broken_pipe.
    if (mode == Full) return {};
    drain(out);
    return {};
  }
  void hand_off(http::OutputQueue& out) override {
    EXPECT_EQ(handed, nullptr) << "handed off twice";
    handed = &out;
    if (prompt) sent_meanwhile = send_now(out);
  }
  base::Error take_back() override {
    EXPECT_NE(handed, nullptr) << "taken back, never handed off";
    handed = nullptr;
    // The exchange clears the stored error, so the transport reports one failure once. If later
    // calls still return it, the serializer must have remembered it.
    return std::exchange(sent_meanwhile, {});
  }
  bool must_close() override { return must_close_after; }

  void drain(http::OutputQueue& out) {
    iovec iov[64];
    while (!out.empty()) {
      // Gathers up to 64 pieces per round without removing them. They are copied first and
      // consumed after, by exactly the copied total, because the iovecs only point at bytes that
      // the queue still accounts for.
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
  // EXPECT rather than ASSERT, here and below: GoogleTest's ASSERT macros return without a value,
  // which a function returning a Wire cannot do.
  EXPECT_NE(end, std::string::npos) << bytes;
  Wire w;
  // Keeps the line end of the last field but not the blank line, so that a test can match any
  // field as "Name: value\r\n", the last one included. The body starts four bytes after the match,
  // behind both line ends.
  std::string head = bytes.substr(0, end + 2);
  std::size_t d = head.find("Date: ");
  EXPECT_NE(d, std::string::npos) << "every answer has a Date";
  // Removes the whole line, its line end included. With "Date: " at 17 and a 29-character date,
  // the line end is found at 52 and 52 + 2 - 17 = 37 bytes go. Only the first Date is removed, so
  // a second would show up in a comparison of the whole head.
  if (d != std::string::npos) head.erase(d, head.find("\r\n", d) + 2 - d);
  w.head = head;
  w.body = bytes.substr(end + 4);
  return w;
}

struct Exchange {
  // Declared before the serializer, which is given its address and calls it on flush: members are
  // destroyed in reverse order, so the transport outlives its user.
  FakeTransport t;
  http::ResponseSerializer r;
  explicit Exchange(http::ExchangeInfo info = {}) { r.start(info, &t); }
  Wire finish() {
    r.finish();
    // Appends to what a prompt flush has already sent, so t.sent holds the answer in wire order
    // whichever way its parts left.
    t.drain(r.output());
    return split(t.sent);
  }
};

// The length is known because the whole body is still buffered when finish composes the head: 15
// bytes of doctype and 5 of "<p>hi" make 20. finish itself sends nothing; it leaves the answer in
// the queue.
TEST(ResponseSerializer, SmallBodyGetsContentLengthAndSniffedType) {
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

TEST(ResponseSerializer, FlushCommitsChunkedAndHandsTheBytesOff) {
  for (bool prompt : {false, true}) {
    SCOPED_TRACE(prompt ? "sent while the handler runs on" : "handler returns at once");
    Exchange x;
    x.t.prompt = prompt;
    x.r.write("<div>one</div>");
    // A base::Error is true when it holds an error, so ASSERT_FALSE on a flush or write means that
    // it succeeded.
    ASSERT_FALSE(x.r.flush());
    ASSERT_EQ(x.t.handed, &x.r.output()) << "the flushed bytes are the connection's to send";
    EXPECT_EQ(x.t.sends, prompt ? 1 : 0);
    x.r.write("two");
    EXPECT_NE(x.t.handed, nullptr) << "a write that stays in the buffer leaves them alone";
    x.r.finish();
    EXPECT_EQ(x.t.handed, nullptr) << "taken back before the end is added";
    if (!prompt) {
      // gather does not consume, so this look at the queue leaves the bytes for the drain below.
      // The flushed 14 bytes are chunk "e" in hexadecimal, and "two", written later, is a chunk of
      // its own.
      iovec iov[8];
      std::string queued;
      for (int i = 0, n = x.r.output().gather(iov, 8); i < n; ++i)
        queued.append(static_cast<const char*>(iov[i].iov_base), iov[i].iov_len);
      EXPECT_TRUE(queued.ends_with("\r\n\r\ne\r\n<div>one</div>\r\n3\r\ntwo\r\n0\r\n\r\n"))
          << "the flush and the end of the answer leave together: " << queued;
    }
    x.t.drain(x.r.output());
    Wire w = split(x.t.sent);
    EXPECT_NE(w.head.find("Transfer-Encoding: chunked\r\n"), std::string::npos);
    EXPECT_EQ(w.body, "e\r\n<div>one</div>\r\n3\r\ntwo\r\n0\r\n\r\n");
    EXPECT_EQ(w.head.find("Content-Length"), std::string::npos);
  }
}

TEST(ResponseSerializer, Http10WithoutLengthEndsWithTheConnection) {
  Exchange x({.head = false, .http11 = false, .keep_alive = true, .keep_alive_10 = true});
  x.r.write("<p>x");
  // The flush commits the head before the length is known. HTTP/1.0 has no chunked coding, so only
  // closing the connection can mark the end of the body, even though the client asked to keep it
  // alive.
  x.r.flush();
  Wire w = x.finish();
  EXPECT_EQ(w.body, "<p>x") << "no chunk framing on HTTP/1.0";
  EXPECT_EQ(w.head.substr(0, 17), "HTTP/1.0 200 OK\r\n");
  EXPECT_TRUE(x.r.closes());
  EXPECT_EQ(w.head.find("Connection: keep-alive"), std::string::npos);
}

TEST(ResponseSerializer, Http10KeepAliveIsAnsweredWhenTheLengthIsKnown) {
  Exchange x({.head = false, .http11 = false, .keep_alive = true, .keep_alive_10 = true});
  x.r.write("abc");
  Wire w = x.finish();
  EXPECT_NE(w.head.find("Content-Length: 3\r\n"), std::string::npos);
  EXPECT_NE(w.head.find("Connection: keep-alive\r\n"), std::string::npos);
  EXPECT_FALSE(x.r.closes());
}

TEST(ResponseSerializer, LargeBodyOverflowsTheBufferIntoChunks) {
  Exchange x;
  std::string big(5000, 'a');
  x.r.write(big);
  Wire w = x.finish();
  EXPECT_NE(w.head.find("Transfer-Encoding: chunked"), std::string::npos);
  // Hexadecimal 1388 is 5000: the write that overflows the buffer goes out as one chunk, not cut
  // into pieces of the buffer's size.
  EXPECT_EQ(w.body, "1388\r\n" + big + "\r\n0\r\n\r\n");
}

TEST(ResponseSerializer, HeadKeepsTheHeadersOfGetWithoutBody) {
  Exchange x({.head = true});
  x.r.write("<!doctype html>");
  Wire w = x.finish();
  EXPECT_EQ(w.head,
            "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n"
            "Content-Length: 15\r\n");
  EXPECT_EQ(w.body, "");

  // After a flush the final length cannot be known, so the head carries neither a length nor
  // chunked framing. Without the flush, as above, the discarded body is still counted and
  // announced as 15.
  Exchange flushed({.head = true});
  flushed.r.write("<!doctype html>");
  flushed.r.flush();
  Wire f = flushed.finish();
  EXPECT_EQ(f.head.find("Transfer-Encoding"), std::string::npos) << "no framing header for HEAD";
  EXPECT_EQ(f.head.find("Content-Length"), std::string::npos);
  EXPECT_NE(f.head.find("Content-Type: text/html"), std::string::npos);
  EXPECT_EQ(f.body, "");
}

TEST(ResponseSerializer, StatusesWithoutBody) {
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

// The type comes from the body's first bytes even when the write that brings
// them overflows the buffer and commits the head, and a HEAD request gets the
// type of its GET.
TEST(ResponseSerializer, FirstBytesAreSniffedWhicheverWriteBringsThem) {
  // At 6015 bytes it is larger than the 5000 that overflow the buffer in an earlier test, so the
  // head is committed inside the write. Static storage keeps the bytes in place for write_static,
  // whose queue entries may point at them.
  static const std::string page = "<!doctype html>" + std::string(6000, 'p');
  struct Case {
    const char* name;
    std::string_view before;  // staged first
    bool is_static;
  } cases[] = {
      {"one large write", "", false},
      {"one large compiled-in write", "", true},
      {"a few blanks, then a large write", " \n", false},
      {"a few blanks, then a large compiled-in write", " \n", true},
  };
  for (const Case& c : cases) {
    for (bool head : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (head ? ", HEAD" : ", GET"));
      Exchange x({.head = head});
      // Neither an empty write nor one of blanks may settle the type: the page's markup comes only
      // with the next write, and sniffing has to see the staged bytes and the new ones together.
      ASSERT_FALSE(x.r.write(c.before));
      ASSERT_FALSE(c.is_static ? x.r.write_static(page) : x.r.write(page));
      Wire w = x.finish();
      EXPECT_NE(w.head.find("\r\nContent-Type: text/html; charset=utf-8\r\n"), std::string::npos)
          << w.head;
    }
  }
}

// Whatever becomes of the map's Content-Length after write_header read it,
// the head carries one, the length the writes were held to: a head that
// promised another would leave the client waiting or reading the next
// answer as this one's body.
TEST(ResponseSerializer, TheHeadCarriesTheLengthTheWritesAreHeldTo) {
  struct Case {
    const char* name;
    // Initialised first but run last: before_status, then write_header, then this.
    void (*after_status)(http::Header&);
    void (*before_status)(http::Header&);
  } cases[] = {
      {"changed", [](http::Header& h) { h.set("Content-Length", "7"); },
       [](http::Header& h) { h.set("Content-Length", "5"); }},
      {"removed", [](http::Header& h) { h.del("Content-Length"); },
       [](http::Header& h) { h.set("Content-Length", "5"); }},
      {"a second one", [](http::Header& h) { h.add("content-length", "50"); },
       [](http::Header& h) { h.set("Content-Length", "5"); }},
      {"two from the start", [](http::Header&) {},
       [](http::Header& h) {
         h.add("Content-Length", "5");
         h.add("Content-Length", "50");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Exchange x;
    c.before_status(x.r.header());
    x.r.write_header(200);
    c.after_status(x.r.header());
    // Refused whole, leaving all five bytes for "hello". In the "changed" case the map says 7 by
    // now, so these 7 bytes would be accepted if the length were read from the map again.
    EXPECT_TRUE(x.r.write("abcdefg")) << "held to the length read at write_header";
    ASSERT_FALSE(x.r.write("hello"));
    Wire w = x.finish();
    std::string lower = w.head;
    // Lowercasing finds the field however its name is spelt, as in the "a second one" case, and
    // keeps positions the same, so `at` also fits the original head. The cast to unsigned char is
    // needed because std::tolower is undefined for negative values.
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    const std::size_t at = lower.find("\r\ncontent-length: ");
    ASSERT_NE(at, std::string::npos) << w.head;
    EXPECT_EQ(w.head.substr(at, 21), "\r\nContent-Length: 5\r\n") << w.head;
    // Searching on from at + 1 skips the field already found, so any hit is a duplicate.
    EXPECT_EQ(lower.find("\r\ncontent-length: ", at + 1), std::string::npos) << w.head;
    EXPECT_EQ(w.body, "hello");
    EXPECT_FALSE(x.r.closes());
  }
}

// An interim status (1xx) as the only status line would leave the client
// waiting for the final answer; the writer sends none, and the status the
// handler sets after it, or 200, is the answer's.
TEST(ResponseSerializer, InterimStatusesAreNotTheAnswer) {
  for (int interim : {100, 101, 103, 199}) {
    SCOPED_TRACE(interim);
    Exchange later;
    // An interim status does not use up the one write_header that counts; after a final status, a
    // second call is ignored, as WriteHeaderOnlyOnce shows.
    later.r.write_header(interim);
    later.r.write_header(404);
    EXPECT_EQ(later.finish().head.substr(0, 24), "HTTP/1.1 404 Not Found\r\n");

    Exchange body;
    body.r.write_header(interim);
    EXPECT_FALSE(body.r.write("x"));
    Wire w = body.finish();
    EXPECT_EQ(w.head.substr(0, 17), "HTTP/1.1 200 OK\r\n");
    EXPECT_EQ(w.body, "x");
  }
}

// A 304 may carry the length its 200 would have (RFC 9110 section 8.6), but
// only as one valid field: clients refuse a malformed length whatever the
// status.
TEST(ResponseSerializer, NotModifiedKeepsOnlyAValidLength) {
  struct Case {
    std::vector<std::string_view> set;
    const char* kept;  // the one length of the head, or nullptr
  } cases[] = {
      {{"5"}, "5"},       {{"5", "50"}, "5"},
      {{"abc"}, nullptr}, {{std::string_view("\0", 1)}, nullptr},
      {{""}, nullptr},    {{"-1"}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kept ? c.kept : "none");
    Exchange x;
    for (std::string_view v : c.set) x.r.header().add("Content-Length", v);
    x.r.write_header(304);
    Wire w = x.finish();
    const std::string want = c.kept ? "Content-Length: " + std::string(c.kept) + "\r\n" : "";
    // Compares the whole head, so a dropped length must not come back as "Content-Length: 0", and
    // no Content-Type may appear either.
    EXPECT_EQ(w.head, "HTTP/1.1 304 Not Modified\r\n" + want);
    EXPECT_EQ(w.body, "");
  }
}

TEST(ResponseSerializer, EmptyBodyHasNoContentType) {
  Exchange x;
  x.r.write_header(500);
  Wire w = x.finish();
  EXPECT_EQ(w.head, "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\n");
}

TEST(ResponseSerializer, WriteHeaderOnlyOnce) {
  Exchange x;
  x.r.write_header(404);
  x.r.write_header(200);
  x.r.write("gone");
  EXPECT_EQ(x.r.status(), 404);
  Wire w = x.finish();
  EXPECT_EQ(w.head.substr(0, 24), "HTTP/1.1 404 Not Found\r\n");
}

TEST(ResponseSerializer, HeaderValuesCannotSplitTheAnswer) {
  Exchange x;
  // The length of 24 carries the text past its embedded NUL. CR, LF and NUL each become one space,
  // so "\r\n" and "\n\0" both turn into two spaces and the value stays on one line.
  x.r.header().set("Location", std::string("/de/\r\nSet-Cookie: x=1\n\0y", 24));
  x.r.write_header(302);
  Wire w = x.finish();
  EXPECT_NE(w.head.find("Location: /de/  Set-Cookie: x=1  y\r\n"), std::string::npos) << w.head;
  EXPECT_EQ(w.head.find("\r\nSet-Cookie"), std::string::npos);
  EXPECT_EQ(w.head.find('\0'), std::string::npos);
}

TEST(ResponseSerializer, DeclaredLengthIsEnforced) {
  Exchange x;
  x.r.header().set("Content-Length", "4");
  EXPECT_FALSE(x.r.write("ab"));
  // Two bytes are in and three more would make 5 of 4, so the write is refused whole rather than
  // cut to fit. The body stays two bytes short of its promise, and a kept connection would have
  // the client read the next answer as the missing part.
  EXPECT_TRUE(x.r.write("cde")) << "more than declared";
  Wire w = x.finish();
  EXPECT_NE(w.head.find("Content-Length: 4"), std::string::npos);
  EXPECT_EQ(w.body, "ab");
  EXPECT_TRUE(x.r.closes()) << "a short body must end the connection";
}

TEST(ResponseSerializer, StaticBytesAreNotCopied) {
  static const std::string file(20000, 'f');
  Exchange x;
  x.t.mode = FakeTransport::Full;
  x.r.header().set("Content-Length", std::to_string(file.size()));
  ASSERT_FALSE(x.r.write_static(file));
  x.r.finish();
  iovec iov[8];
  int n = x.r.output().gather(iov, 8);
  ASSERT_EQ(n, 2) << "the head, then the file where it lies";
  // Equal addresses, not just equal contents, show that the queue points into the caller's string.
  // The string must therefore outlive the queue's use of it.
  EXPECT_EQ(iov[1].iov_base, file.data());
  EXPECT_EQ(iov[1].iov_len, file.size());
}

TEST(ResponseSerializer, CloseIsAnnouncedOnHttp11) {
  Exchange asked({.keep_alive = false});
  asked.r.write("x");
  Wire w = asked.finish();
  EXPECT_NE(w.head.find("Connection: close\r\n"), std::string::npos);
  EXPECT_TRUE(asked.r.closes());

  Exchange body;
  // The second reason to close: the request would allow keeping the connection, but the
  // transport's must_close says otherwise. It is set before finish because the head that announces
  // it is composed there.
  body.t.must_close_after = true;
  body.r.write("x");
  Wire b = body.finish();
  EXPECT_NE(b.head.find("Connection: close\r\n"), std::string::npos);
  EXPECT_TRUE(body.r.closes());
}

// Requests refused before any handler: plain text, HTTP/1.1 whatever the
// request spoke, the fields in their fixed order, and the connection closes.
TEST(ResponseSerializer, RefusalsAreWrittenWholeAndClose) {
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
    http::ResponseSerializer r;
    r.start({.http11 = false}, &t);  // what the refused request said does not matter
    // Left in the map to show that refuse starts afresh: neither this field nor the HTTP/1.0 of
    // the start call may reach the refusal.
    r.header().set("X-Left", "over");
    r.refuse(c.status, c.text, &t);
    t.drain(r.output());
    std::string sent = t.sent;
    std::size_t d = sent.find("Date: ");
    ASSERT_NE(d, std::string::npos) << sent;
    // Replaces only the value, from six bytes after the start of "Date: " up to the line end, so
    // the comparison below still pins the field's place between Content-Type and Content-Length.
    sent.replace(d + 6, sent.find("\r\n", d) - d - 6, "*");
    EXPECT_EQ(sent, "HTTP/1.1 " + std::to_string(c.status) + " " + c.reason +
                        "\r\nContent-Type: text/plain; charset=utf-8\r\nDate: *\r\n"
                        "Content-Length: " +
                        std::to_string(std::strlen(c.body)) + "\r\nConnection: close\r\n\r\n" +
                        c.body);
    EXPECT_TRUE(r.closes());
  }
}

TEST(ResponseSerializer, FailedSendIsReportedAndSticks) {
  Exchange x;
  x.t.mode = FakeTransport::Fails;
  x.t.prompt = true;
  x.r.write("abc");
  EXPECT_FALSE(x.r.flush()) << "the send happens after flush returns";
  // This flush takes the queue back first, and with it the broken_pipe stored by the first flush's
  // send. The writes below must return the same error although the transport has forgotten it by
  // then.
  base::Error err = x.r.flush();
  EXPECT_TRUE(err) << "the next flush reports it";
  EXPECT_EQ(x.r.write("more"), err);
  EXPECT_EQ(x.r.write_static(std::string(5000, 'x')), err);
  EXPECT_TRUE(x.r.closes());
}

TEST(ResponseSerializer, WhatTheSocketCannotTakeWaits) {
  Exchange x;
  x.t.mode = FakeTransport::Full;
  x.r.write("<p>abc");
  EXPECT_FALSE(x.r.flush());
  EXPECT_FALSE(x.r.output().empty()) << "kept for after the handler";
  Wire w = x.finish();
  EXPECT_EQ(w.body, "6\r\n<p>abc\r\n0\r\n\r\n");
}

}  // namespace

namespace {

using fs::testing::SealedFile;

// What the send loop would put on the wire: file spans read from their
// file, the other bytes gathered.
std::string SendAll(http::OutputQueue& q) {
  std::string wire;
  while (!q.empty()) {
    int fd;
    std::int64_t offset;
    std::size_t len;
    std::string got;
    // A file span at the front is read from its descriptor; otherwise the bytes in memory are
    // gathered up to the next span. drain does not make this distinction.
    if (q.file_front(fd, offset, len)) {
      got.resize(len);
      // pread leaves the descriptor's position alone, so the shared static file can be read again
      // by the next case. A short read is fine: only the bytes received are consumed, and the loop
      // comes back for the rest.
      const ssize_t n = ::pread(fd, got.data(), len, offset);
      got.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    } else {
      iovec iov[8];
      bool file_next;
      const int n = q.gather_to_file(iov, 8, file_next);
      for (int i = 0; i < n; ++i) got.append(static_cast<char*>(iov[i].iov_base), iov[i].iov_len);
    }
    // A failed or empty read ends the loop instead of spinning on a queue that never shrinks; the
    // missing bytes then fail the comparison in the test.
    if (got.empty()) break;
    wire += got;
    q.consume(got.size());
  }
  return wire;
}

// A whole compiled-in file behind the usual head of its answer (200,
// HTTP/1.1, kept alive, its length, the server's Date) goes out with the head
// from one copy of both, in one span; any other answer sends its head as
// bytes and the file's bytes from the file's own sealed copy. Either way the
// bytes are those of the same answer written by copying.
TEST(ResponseSerializer, WholeFileBehindTheUsualHeadGoesOutFromOneCopy) {
  // The distinct tail makes a span that stops short, or starts at the wrong place, visible in the
  // comparison with the copied answer.
  static const SealedFile f(std::string(20000, 'z') + "end");
  ASSERT_GE(f.copy.fd(), 0);
  const std::size_t size = f.bytes.size();
  http::ExchangeInfo http10;
  http10.http11 = false;
  http10.keep_alive_10 = true;
  http::ExchangeInfo closing;
  closing.keep_alive = false;
  struct Case {
    const char* what;
    http::ExchangeInfo info;
    std::size_t offset, length;
    const char* date;  // a Date the handler sets, or none
    int status;
    bool one_copy;
  } cases[] = {
      {"the usual answer", {}, 0, size, nullptr, 200, true},
      {"a part of the file", {}, 100, 10000, nullptr, 206, false},
      {"the whole file as a 206", {}, 0, size, nullptr, 206, false},
      {"a Date of the handler's", {}, 0, size, "Thu, 01 Jan 1970 00:00:00 GMT", 200, false},
      {"HTTP/1.0 kept alive", http10, 0, size, nullptr, 200, false},
      {"a closing answer", closing, 0, size, nullptr, 200, false},
  };
  for (const Case& c : cases) {
    // Shared by both exchanges of a case, so that they differ only in how the body is written:
    // write_file here, a copying write below.
    auto prepare = [&](http::ResponseSerializer& r) {
      r.header().set("Content-Type", "application/octet-stream");
      r.header().set("Content-Length", std::to_string(c.length));
      if (c.date) r.header().set("Date", c.date);
      r.write_header(c.status);
    };
    Exchange x(c.info);
    x.t.mode = FakeTransport::Full;  // nothing leaves: the queue shows its pieces
    prepare(x.r);
    ASSERT_FALSE(x.r.write_file(f.node, c.offset, c.length)) << c.what;
    x.r.finish();
    http::OutputQueue& out = x.r.output();
    int fd;
    std::int64_t offset;
    std::size_t len;
    if (c.one_copy) {
      ASSERT_TRUE(out.file_front(fd, offset, len)) << c.what;
      EXPECT_NE(fd, f.copy.fd()) << c.what << ": from the copy with the head";
      EXPECT_EQ(offset, 0) << c.what;
      // A span that starts at offset 0 and is as long as the whole queue leaves no room for a head
      // sent separately.
      EXPECT_EQ(len, out.size()) << c.what << ": head and file in one span";
    } else {
      EXPECT_FALSE(out.file_front(fd, offset, len)) << c.what << ": the head goes as bytes";
      iovec iov[4];
      bool file_next = false;
      // One piece, the head, and file_next set: gathering stopped because a file span follows. The
      // head is copied out before consume, since the iovec points at memory the queue may let go.
      ASSERT_EQ(out.gather_to_file(iov, 4, file_next), 1) << c.what;
      EXPECT_TRUE(file_next) << c.what;
      const std::string head(static_cast<char*>(iov[0].iov_base), iov[0].iov_len);
      out.consume(head.size());
      ASSERT_TRUE(out.file_front(fd, offset, len)) << c.what;
      EXPECT_EQ(fd, f.copy.fd()) << c.what;
      // The sealed copy holds the file without a head, so the span's offset is the offset in the
      // file itself, 100 for the partial answer.
      EXPECT_EQ(offset, static_cast<std::int64_t>(c.offset)) << c.what;
      EXPECT_EQ(len, c.length) << c.what;
      const std::string rest = SendAll(out);
      // Empties the queue even if SendAll stopped early, so that the appended text is all that the
      // common SendAll below returns.
      out.clear();
      // Put the head back in front, to compare whole answers below.
      out.append(head + rest);
    }
    const std::string sent = SendAll(out);

    Exchange copied(c.info);
    prepare(copied.r);
    ASSERT_FALSE(copied.r.write(f.bytes.substr(c.offset, c.length)));
    const Wire want = copied.finish(), got = split(sent);
    EXPECT_EQ(got.head, want.head) << c.what;
    // Compared inside EXPECT_TRUE, so a mismatch prints the case's name and not two bodies of some
    // 20000 bytes.
    EXPECT_TRUE(got.body == want.body) << c.what;
  }
}

// A file without a sealed copy, or an answer to HEAD, takes the path of any
// other static bytes.
TEST(ResponseSerializer, FileWithoutACopyGoesOutFromMemory) {
  static const std::string bytes(20000, 'm');
  static const fs::Node plain{"f", false, bytes, 0, 0, nullptr};
  Exchange x;
  x.t.mode = FakeTransport::Full;
  x.r.header().set("Content-Length", std::to_string(bytes.size()));
  ASSERT_FALSE(x.r.write_file(plain, 0, bytes.size()));
  x.r.finish();
  int fd;
  std::int64_t offset;
  std::size_t len;
  iovec iov[8];
  ASSERT_EQ(x.r.output().gather(iov, 8), 2) << "the head, then the file where it lies";
  // The same address as the source string: without a sealed copy the file's bytes are sent from
  // where they lie in memory, as write_static does.
  EXPECT_EQ(iov[1].iov_base, bytes.data());
  EXPECT_FALSE(x.r.output().file_front(fd, offset, len));

  static const SealedFile f(std::string(20000, 'h'));
  http::ExchangeInfo head;
  head.head = true;
  Exchange h(head);
  h.r.header().set("Content-Length", std::to_string(f.bytes.size()));
  // Accepted and held to the declared length like any body, but not queued: the head still
  // promises 20000 bytes, as the answer to GET would.
  ASSERT_FALSE(h.r.write_file(f.node, 0, f.bytes.size()));
  const Wire w = h.finish();
  EXPECT_EQ(w.body, "") << "HEAD has no body";
  EXPECT_NE(w.head.find("Content-Length: 20000"), std::string::npos);
}

}  // namespace
