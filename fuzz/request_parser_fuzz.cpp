// The request parser from raw bytes: it never crashes; how the bytes are split
// never changes its answer, only how soon it comes; what it accepts, written out and parsed again,
// gives the same request line, fields and framing; what it refuses carries a
// status the rules give for something in the input.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/check.h"
#include "fuzz/request_writer.h"
#include "platform/base/ascii.h"
#include "platform/http/header.h"
#include "platform/http/wire/request_parser.h"

namespace {

using http::RequestParser;
constexpr std::size_t kLimit = 2048;

struct Outcome {
  RequestParser::Progress progress;
  int status = 0;
};

// Feeds `in` in two pieces, split at `cut`, as a connection would.
Outcome parse(RequestParser& p, http::Header& h, std::string_view in, std::size_t cut) {
  p.start(h, kLimit);
  std::string pending(in.substr(0, cut));
  std::size_t used = 0;
  auto progress = p.parse_header(pending, used);
  if (progress == RequestParser::Progress::NeedMore) {
    pending.erase(0, used);
    pending.append(in.substr(cut));
    progress = p.parse_header(pending, used);
  }
  return {progress, progress == RequestParser::Progress::Refused ? p.refusal().status : 0};
}

bool contains_fold(std::string_view hay, std::string_view needle) {
  for (std::size_t i = 0; i + needle.size() <= hay.size(); ++i)
    if (base::ascii::EqualFold(hay.substr(i, needle.size()), needle)) return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  std::string_view in(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::size_t cut = in.empty() ? 0 : data[0] % (in.size() + 1);

  http::Header h1, h2;
  RequestParser p1, p2;
  Outcome whole = parse(p1, h1, in, in.size());
  Outcome split = parse(p2, h2, in, cut);
  // Beast judges the header's lines as they come on a first read, but after
  // a short read it waits for the end of the header first. So where one run
  // refuses a bad line early, the other may still wait, or reach the size
  // limit while waiting (431). Otherwise both give the same answer.
  using P = RequestParser::Progress;
  if (whole.progress == P::NeedMore || split.progress == P::NeedMore) {
    FUZZ_CHECK(whole.progress != P::Done && split.progress != P::Done);
  } else {
    FUZZ_CHECK(whole.progress == split.progress);
    FUZZ_CHECK(whole.status == split.status || whole.status == 431 || split.status == 431);
  }

  if (whole.progress == RequestParser::Progress::Refused) {
    const int s = whole.status;
    FUZZ_CHECK(s == 400 || s == 417 || s == 431 || s == 501 || s == 505);
    if (s == 431) FUZZ_CHECK(in.size() >= kLimit);
    if (s == 417) FUZZ_CHECK(contains_fold(in, "expect"));
    if (s == 501) FUZZ_CHECK(contains_fold(in, "transfer-encoding"));
    if (s == 505) FUZZ_CHECK(in.find("HTTP/") != std::string_view::npos);
    return 0;
  }
  if (whole.progress != RequestParser::Progress::Done) return 0;
  FUZZ_CHECK(p1.method() == p2.method() && p1.target() == p2.target());
  FUZZ_CHECK(p1.version() == 10 || p1.version() == 11);

  // Written out and parsed again: the same request.
  const std::string again = fuzz::WriteRequestHead(p1, h1);
  http::Header h3;
  RequestParser p3;
  p3.start(h3, again.size() + 1);
  std::size_t used = 0;
  FUZZ_CHECK(p3.parse_header(again, used) == RequestParser::Progress::Done);
  FUZZ_CHECK(used == again.size());
  FUZZ_CHECK(p3.method() == p1.method());
  FUZZ_CHECK(p3.target() == p1.target());
  FUZZ_CHECK(p3.version() == p1.version());
  FUZZ_CHECK(h3.size() == h1.size());
  for (std::size_t i = 0; i < h1.size(); ++i) {
    FUZZ_CHECK(h3.begin()[i].name == h1.begin()[i].name);
    FUZZ_CHECK(h3.begin()[i].value == h1.begin()[i].value);
  }
  FUZZ_CHECK(p3.chunked() == p1.chunked());
  FUZZ_CHECK(p3.content_length() == p1.content_length());
  FUZZ_CHECK(p3.keep_alive() == p1.keep_alive());
  FUZZ_CHECK(p3.expect_continue() == p1.expect_continue());

  // The body, whatever follows, never makes the parser fail but by refusing.
  std::string_view rest = in.substr(std::min(in.size(), p1.header_bytes()));
  char sink[64];
  while (!p1.done() && !rest.empty()) {
    std::size_t taken = 0, copied = 0;
    if (!p1.read_body(rest, sink, taken, copied)) break;
    FUZZ_CHECK(taken <= rest.size() && copied <= sizeof sink);
    if (taken == 0 && copied == 0) break;
    rest.remove_prefix(taken);
  }
  return 0;
}
