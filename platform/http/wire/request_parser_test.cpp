/*
 * Runs requests through http::RequestParser and compares one-line text summaries of the outcome. A
 * local helper plays the connection: it keeps the bytes the parser left unused, adds the next
 * piece when the parser can go no further, and turns the method, fields, body and leftover bytes,
 * or the refusal, into a string. A table pairs requests with the summaries they must give. One
 * test feeds each request whole, and another feeds it split at every offset and byte by byte. The
 * remaining tests cover headers that never end and the reuse of one parser for a second request.
 */
#include "platform/http/wire/request_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Feeds `pieces` to a parser the way a connection does (unused bytes are
// given again with the next piece), reads the body three bytes at a time, and
// describes what came out in one line.
std::string parse(const std::vector<std::string_view>& pieces, std::size_t max = 1 << 20) {
  // The parser keeps a pointer to this header after start and adds fields to it during later
  // calls, so it has to stay in place until the header is parsed.
  http::Header header;
  http::RequestParser p;
  p.start(header, max);
  std::string pending;
  std::size_t next = 0;
  // Moves one more piece into pending and returns false once none are left. Each call uses up a
  // piece, so callers ask only when the parser can do no more with what is pending.
  auto more = [&] {
    if (next == pieces.size()) return false;
    pending.append(pieces[next++]);
    return true;
  };
  more();
  while (true) {
    std::size_t used = 0;
    auto progress = p.parse_header(pending, used);
    // The parser counts these bytes as taken and goes on after them, so they must not be given
    // again. What stays in pending is the unused part, which the next piece has to follow
    // directly.
    pending.erase(0, used);
    if (progress == http::RequestParser::Progress::Done) break;
    if (progress == http::RequestParser::Progress::Refused) {
      std::string out = "refused " + std::to_string(p.refusal().status);
      if (!p.refusal().text.empty()) out += ": " + std::string(p.refusal().text);
      return out;
    }
    // NeedMore with no pieces left is the end of the input, as for a request that stops before its
    // blank line.
    if (!more()) return "incomplete header";
  }

  std::string out =
      std::string(p.method()) + " " + std::string(p.target()) + " " + std::to_string(p.version());
  if (p.keep_alive()) out += " keep-alive";
  if (p.chunked()) out += " chunked";
  if (p.content_length()) out += " length=" + std::to_string(*p.content_length());
  if (p.expect_continue()) out += " 100-continue";
  out += " |";
  for (const auto& f : header) out += " " + f.name + "=" + f.value;
  out += " | body=";
  // A request without a body is already done here, so the loop is skipped and the summary keeps an
  // empty body.
  while (!p.done()) {
    // The tiny buffer makes the parser stop with a full sink and resume in the middle of a body:
    // "hello world" with a length of 11 comes out as "hel", "lo ", "wor" and "ld".
    char buf[3];
    std::size_t used = 0, copied = 0;
    if (!p.read_body(pending, buf, used, copied)) return out + " malformed";
    pending.erase(0, used);
    out.append(buf, copied);
    // Only a call that moved nothing needs another piece, and more() stands last because it uses
    // one up. With a length of 5 and the body "ab", the first call copies 2 bytes, the second
    // moves none, and the summary ends in "body=ab incomplete".
    if (used == 0 && copied == 0 && !p.done() && !more()) return out + " incomplete";
  }
  // Pieces not needed by the request still belong to the leftover bytes. Collecting them here
  // keeps "rest=" the same wherever the input was split.
  while (more()) {
  }
  return out + " | rest=" + pending;
}

std::string whole(std::string_view request, std::size_t max = 1 << 20) {
  return parse({request}, max);
}

// The parsed member is the exact string parse must return, so a change to the summary's format
// changes the whole table. A request ends at its first NUL byte, since it is read as a C string.
struct Case {
  const char* request;
  const char* parsed;
  std::size_t max = 1 << 20;
};

// The split test uses these entries too, so each must give the same summary however its bytes
// arrive; a bad line in a header that never ends does not. A bare "refused 400" comes from
// parse_header when Beast rejects the bytes, while a 400 with a text comes from check_header. In
// the limit cases, 16 bytes of request line, 12 of "Host: abcd" with its line end and 2 of blank
// line make 30.
const Case kCases[] = {
    // Accepted, with what the header says about the connection and the body.
    {"GET / HTTP/1.1\r\nHost: a\r\n\r\n", "GET / 11 keep-alive | Host=a | body= | rest="},
    {"GET /x?y HTTP/1.0\r\n\r\n", "GET /x?y 10 | | body= | rest="},
    {"GET / HTTP/1.0\r\nConnection: keep-alive\r\n\r\n",
     "GET / 10 keep-alive | Connection=keep-alive | body= | rest="},
    {"GET / HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n",
     "GET / 11 | Host=a Connection=close | body= | rest="},
    {"OPTIONS * HTTP/1.1\r\nHost: a\r\n\r\n", "OPTIONS * 11 keep-alive | Host=a | body= | rest="},
    {"GET http://a/b HTTP/1.1\r\nHost: a\r\nX: 1\r\nx: 2\r\n\r\n",
     "GET http://a/b 11 keep-alive | Host=a X=1 x=2 | body= | rest="},
    {"GET / HTTP/1.1\r\nHost: [::1]:80\r\n\r\n",
     "GET / 11 keep-alive | Host=[::1]:80 | body= | rest="},
    {"POST / HTTP/1.1\r\nHost: a\r\nContent-Length: 11\r\n\r\nhello world",
     "POST / 11 keep-alive length=11 | Host=a Content-Length=11 | body=hello world | rest="},
    {"POST / HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n"
     "6;ext=1\r\n world\r\n0\r\nTrailer: t\r\n\r\n",
     "POST / 11 keep-alive chunked | Host=a Transfer-Encoding=chunked | body=hello world | "
     "rest="},
    {"POST / HTTP/1.1\r\nHost: a\r\nContent-Length: 4\r\nExpect: 100-continue\r\n\r\ndata",
     "POST / 11 keep-alive length=4 100-continue | Host=a Content-Length=4 "
     "Expect=100-continue | body=data | rest="},
    // Nothing to wait for: no body, so no 100 Continue.
    {"GET / HTTP/1.1\r\nHost: a\r\nExpect: 100-CONTINUE\r\n\r\n",
     "GET / 11 keep-alive | Host=a Expect=100-CONTINUE | body= | rest="},
    // The first Expect field decides, even with many fields after it.
    {"POST / HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 1\r\nHost: a\r\nA: 1\r\n"
     "B: 2\r\nC: 3\r\nD: 4\r\nE: 5\r\nF: 6\r\nG: 7\r\nH: 8\r\nI: 9\r\nJ: 10\r\nK: 11\r\n"
     "L: 12\r\nM: 13\r\nN: 14\r\nO: 15\r\nP: 16\r\nQ: 17\r\nExpect: nonsense\r\n\r\nx",
     "POST / 11 keep-alive length=1 100-continue | Expect=100-continue Content-Length=1 Host=a "
     "A=1 B=2 C=3 D=4 E=5 F=6 G=7 H=8 I=9 J=10 K=11 L=12 M=13 N=14 O=15 P=16 Q=17 "
     "Expect=nonsense | body=x | rest="},
    // A pipelined request stays unread.
    {"POST / HTTP/1.1\r\nHost: a\r\nContent-Length: 2\r\n\r\nabGET /n HTTP/1.1\r\n\r\n",
     "POST / 11 keep-alive length=2 | Host=a Content-Length=2 | body=ab | "
     "rest=GET /n HTTP/1.1\r\n\r\n"},
    {"POST / HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n",
     "POST / 11 keep-alive chunked | Host=a Transfer-Encoding=chunked | body= malformed"},
    {"POST / HTTP/1.1\r\nHost: a\r\nContent-Length: 5\r\n\r\nab",
     "POST / 11 keep-alive length=5 | Host=a Content-Length=5 | body=ab incomplete"},
    {"GET / HTTP/1.1\r\nHost: a\r\n", "incomplete header"},

    // Refused before any handler.
    {"GET / HTTP/1.1\r\n\r\n", "refused 400: missing required Host header"},
    {"GET / HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\n", "refused 400: too many Host headers"},
    {"GET / HTTP/1.1\r\nHost: a b\r\n\r\n", "refused 400: malformed Host header"},
    {"GET / HTTP/1.0\r\nHost: a<b\r\n\r\n", "refused 400: malformed Host header"},
    {"GET / HTTP/2.0\r\nHost: a\r\n\r\n", "refused 505: unsupported protocol version"},
    {"GET / HTTP/0.9\r\n\r\n", "refused 505: unsupported protocol version"},
    {"GET / HTTP/1.2\r\nHost: a\r\n\r\n", "refused 505: unsupported protocol version"},
    {"GET / HTTP/1.10\r\nHost: a\r\n\r\n", "refused 400"},
    {"GET / HTTP/1.1\r\nHost: a\r\nX: a\r\n b\r\n\r\n",
     "GET / 11 keep-alive | Host=a X=a b | body= | rest="},  // obs-fold becomes a space
    {"GET / HTTP/2.0x\r\nHost: a\r\n\r\n", "refused 400"},
    {"GARBAGE\r\n\r\n", "refused 400"},
    {"GET / HTTP/1.1\r\nHost: a\r\nBad Name: x\r\n\r\n", "refused 400"},
    {"POST / HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\nContent-Length: 3\r\n\r\n",
     "refused 400"},
    {"POST / HTTP/1.1\r\nHost: a\r\nContent-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n",
     "refused 400"},
    {"POST / HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: gzip\r\nContent-Length: 3\r\n\r\n",
     "refused 400: Transfer-Encoding together with Content-Length"},
    {"POST / HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked, gzip\r\n\r\n",
     "refused 400: invalid Transfer-Encoding"},
    {"POST / HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked, chunked\r\n\r\n",
     "refused 400: invalid Transfer-Encoding"},
    {"POST / HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: gzip, chunked\r\n\r\n",
     "refused 501: unsupported transfer encoding"},
    {"POST / HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n\r\n",
     "refused 501: unsupported transfer encoding"},
    {"POST / HTTP/1.0\r\nTransfer-Encoding: chunked\r\n\r\n",
     "refused 400: Transfer-Encoding on HTTP/1.0"},
    {"POST / HTTP/1.1\r\nHost: a\r\nContent-Length: 3\r\nContent-Length: 4\r\n\r\n", "refused 400"},
    {"POST / HTTP/1.1\r\nHost: a\r\nContent-Length: x\r\n\r\n", "refused 400"},
    {"GET / HTTP/1.1\r\nHost: a\r\nExpect: nonsense\r\n\r\n", "refused 417"},
    {"GET / HTTP/1.1\r\nHost: a\r\nExpect:\r\n\r\n", "refused 417"},
    {"GET / HTTP/1.0\r\nExpect: 100-continue\r\n\r\n", "refused 417"},

    // The header limit counts the request line and every field, up to the
    // blank line: 30 bytes pass a limit of 30, 31 do not.
    {"GET / HTTP/1.1\r\nHost: abcd\r\n\r\n", "GET / 11 keep-alive | Host=abcd | body= | rest=", 30},
    {"GET / HTTP/1.1\r\nHost: abcde\r\n\r\n", "refused 431", 30},
    {"GET / HTTP/1.1\r\nHost: a\r\nX: 1\r\nY: 2\r\n\r\n", "refused 431", 30},
    {"GET / HTTP/1.1\r\nHost: ab\r\n\r\nGET / HTTP/1.1\r\n\r\n",
     "GET / 11 keep-alive | Host=ab | body= | rest=GET / HTTP/1.1\r\n\r\n", 30},
};

TEST(RequestParser, AcceptsAndRefuses) {
  // EXPECT_EQ lets the rest of the table run after a mismatch, and the request is printed to tell
  // which entry failed.
  for (const Case& c : kCases) EXPECT_EQ(whole(c.request, c.max), c.parsed) << c.request;
}

// Every request split at every byte offset, and fed a byte at a time, gives
// what it gives in one piece.
TEST(RequestParser, HowTheBytesAreSplitChangesNothing) {
  for (const Case& c : kCases) {
    std::string_view r = c.request;
    // The reference is the result in one piece and not c.parsed, so this test fails only when
    // splitting makes a difference.
    const std::string expected = whole(r, c.max);
    // Both ends are included, so the first or the last piece is empty once. A request of n bytes
    // is parsed n + 3 times in all: once whole, n + 1 times split and once by single bytes.
    for (std::size_t i = 0; i <= r.size(); ++i)
      ASSERT_EQ(parse({r.substr(0, i), r.substr(i)}, c.max), expected) << r << " split at " << i;
    std::vector<std::string_view> bytes;
    for (std::size_t i = 0; i < r.size(); ++i) bytes.push_back(r.substr(i, 1));
    EXPECT_EQ(parse(bytes, c.max), expected) << r << " a byte at a time";
  }
}

// A header that never ends in CRLF CRLF is refused at once when a bad line
// comes in the first read, and waits for more after a short first read (Beast
// then looks for the end of the header before it parses on): the answer, when
// it comes, is the same.
TEST(RequestParser, ABadLineOfAnUnendedHeaderIsRefusedOnlyAfterAFullFirstRead) {
  // The line ends in HTTP/1.1, which names_other_version excludes, so the answer stays 400 and
  // does not become 505.
  EXPECT_EQ(whole("GET / HTTP/1.1\nHost: a\n\n"), "refused 400") << "a bare LF is no version fault";
  EXPECT_EQ(parse({"GET / HTTP/1", ".1\nHost: a\n\n"}), "incomplete header");
  EXPECT_EQ(whole("GET / HTTP/2.0\r\nX"), "refused 505: unsupported protocol version");
  EXPECT_EQ(parse({"GET / HTTP/2", ".0\r\nX"}), "incomplete header");
  // The last piece ends the header, and only then is the version from the second piece judged.
  EXPECT_EQ(parse({"GET / HTTP/2", ".0\r\nX", "\r\n\r\n"}),
            "refused 505: unsupported protocol version");
}

TEST(RequestParser, ParsesTheNextRequestAfterStart) {
  http::Header header;
  http::RequestParser p;
  std::size_t used = 0;
  p.start(header, 1 << 20);
  // The missing Host is found after the request line was stored, so this leaves a method, a target
  // and a refusal behind for the next start to clear.
  ASSERT_EQ(p.parse_header("GET / HTTP/1.1\r\n\r\n", used), http::RequestParser::Progress::Refused);
  p.start(header, 1 << 20);
  ASSERT_EQ(p.parse_header("HEAD /b HTTP/1.1\r\nHost: h\r\n\r\n", used),
            http::RequestParser::Progress::Done);
  EXPECT_EQ(p.method(), "HEAD");
  EXPECT_EQ(p.target(), "/b");
  EXPECT_EQ(header.size(), 1u);
  EXPECT_EQ(p.refusal().status, 0);
  // With neither a length nor chunked framing there is no body to read, so the request is done as
  // soon as its header is.
  EXPECT_TRUE(p.done());
}

}  // namespace
