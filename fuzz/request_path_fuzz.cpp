// The whole request path in process: raw bytes through the request parser
// and the site's root handler, as a connection hands them on. Never a crash;
// always one answer, with a status of its own kind and fields that go out as
// one line each.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "fuzz/check.h"
#include "internal/server/server.h"
#include "platform/http/header.h"
#include "platform/http/status.h"
#include "platform/http/testing/response_recorder.h"
#include "platform/http/testing/test_request.h"
#include "platform/http/url.h"
#include "platform/http/wire/head_format.h"
#include "platform/http/wire/request_parser.h"
#include "platform/log/log.h"

namespace {

struct Discard final : base::Writer {
  base::Error write(std::string_view) override { return {}; }
};

struct NoBody final : http::Body {
  base::Error read(std::span<char>, std::size_t& n) override {
    n = 0;
    return {};
  }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The log lines and each page's line on standard output are not findings.
  static Discard discard;
  logging::SetOutput(&discard);
  logging::SetLevel(logging::Level::Debug);
  if (!std::freopen("/dev/null", "w", stdout)) return 0;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const http::Handler root = server::Server{}.RegisterRoutes();
  std::string_view in(reinterpret_cast<const char*>(data), size);

  http::Header fields;
  http::RequestParser p;
  p.start(fields, 1 << 16);
  std::size_t used = 0;
  if (p.parse_header(in, used) != http::RequestParser::Progress::Done) return 0;
  if (p.method() == "OPTIONS" && p.target() == "*") return 0;  // the server's own answer
  http::URL url;
  if (!http::ParseRequestTarget(p.target(), url)) return 0;  // the server's own 400

  http::TestRequest req(p.method(), p.target());
  for (const auto& f : fields) req.header().add(f.name, f.value);
  NoBody body;
  req.request().proto_minor = p.version() % 10;
  req.request().body = &body;
  http::ResponseRecorder w;
  root(w, req);

  FUZZ_CHECK(w.status() >= 200 && w.status() <= 599);
  FUZZ_CHECK(!http::StatusText(w.status()).empty());
  if (!http::BodyAllowedForStatus(w.status())) FUZZ_CHECK(w.body().empty());
  // Each field goes out as one line, whatever its value held.
  for (const auto& f : w.result_header()) {
    FUZZ_CHECK(http::wire::ValidFieldName(f.name));
    std::string line;
    http::wire::AppendField(line, f.name, f.value);
    FUZZ_CHECK(line.find_first_of(std::string_view("\r\n\0", 3)) == line.size() - 2);
  }
  // Every redirect stays on this site: a path from the root or a relative
  // reference (the file server's "./" and "css/"), never another host's
  // address or a scheme.
  const int st = w.status();
  if (st == 301 || st == 302 || st == 303 || st == 307 || st == 308) {
    std::string_view loc = w.result_header().get("Location");
    FUZZ_CHECK(!loc.empty());
    FUZZ_CHECK(!loc.starts_with("//") && !loc.starts_with("/\\") && !loc.starts_with('\\'));
    std::size_t colon = loc.find(':');
    FUZZ_CHECK(colon == std::string_view::npos || loc.find_first_of("/?#") < colon);
  }
  return 0;
}
