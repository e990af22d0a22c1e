// Request-target parsing, path cleaning and the multiplexer's matching with
// the site's route table: cleaning is idempotent and leaves a clean path
// alone; a request reaches exactly one route or is redirected to a clean path
// that then reaches one; "{uid}" is the decoded one-segment path.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/check.h"
#include "platform/http/mux.h"
#include "platform/http/path.h"
#include "platform/http/testing/response_recorder.h"
#include "platform/http/testing/test_request.h"
#include "platform/http/url.h"
#include "web/resource.h"

namespace {

struct Trail {
  std::string route, uid;
  int runs = 0;
};
Trail trail;

http::Handler note(const char* name) {
  return [name](http::ResponseWriter&, const http::Request& r) {
    trail.route = name;
    trail.uid = std::string(r.path_value("uid"));
    ++trail.runs;
  };
}

// The site's two tables, with handlers that note which route ran: one exact
// route per asset file, as the site registers them, then the catch-all.
const http::ServeMux& outer() {
  static const http::ServeMux* mux = [] {
    auto* m = new http::ServeMux;
    web::GetStaticFS().walk(
        [m](std::string_view path, const fs::Node& node, const base::Error&) -> base::Error {
          if (!node.dir) m->handle("/" + std::string(path), note("asset"));
          return {};
        });
    m->handle("/", note("localized"));
    return m;
  }();
  return *mux;
}
const http::ServeMux& localized() {
  static const http::ServeMux* mux = [] {
    auto* m = new http::ServeMux;
    m->handle("GET /{$}", note("home"));
    m->handle("GET /{uid}", note("page"));
    m->handle("/", note("files"));
    return m;
  }();
  return *mux;
}

void check_cleaning(std::string_view path) {
  for (auto slash : {http::TrailingSlash::kKeep, http::TrailingSlash::kDrop}) {
    std::string once = http::CleanPath(path, slash);
    FUZZ_CHECK(http::CleanPath(once, slash) == once);
    if (http::IsCleanRootedPath(path, slash)) FUZZ_CHECK(once == path);
    if (!path.empty() && path[0] == '/') FUZZ_CHECK(!once.empty() && once[0] == '/');
    FUZZ_CHECK(once.find("//") == std::string::npos);
  }
}

void check_routing(const http::ServeMux& mux, std::string_view method, std::string_view target) {
  trail = {};
  http::TestRequest req(method, target);
  http::ResponseRecorder w;
  mux.serve(w, req);
  if (trail.runs == 0) {
    // The mux answered itself: a cleaning redirect (or 400 for "*").
    if (target == "*") {
      FUZZ_CHECK(w.status() == 400);
      return;
    }
    FUZZ_CHECK(w.status() == 301);
    std::string_view loc = w.result_header().get("Location");
    FUZZ_CHECK(!loc.empty() && loc[0] == '/');
    std::string_view loc_path = loc.substr(0, loc.find('?'));
    FUZZ_CHECK(http::IsCleanRootedPath(loc_path, http::TrailingSlash::kKeep));
    return;
  }
  FUZZ_CHECK(trail.runs == 1);
  if (trail.route == "page") {
    FUZZ_CHECK(!trail.uid.empty());
    FUZZ_CHECK(method == "GET" || method == "HEAD");
  }
  if (trail.route == "home") FUZZ_CHECK(req.url().path == "/");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  check_cleaning(in);

  // "METHOD target": the first space splits them; no space is a GET.
  std::size_t sp = in.find(' ');
  std::string_view method = sp == std::string_view::npos ? "GET" : in.substr(0, sp);
  std::string_view target = sp == std::string_view::npos ? in : in.substr(sp + 1);
  if (method.empty() || method.find_first_of(" \r\n") != std::string_view::npos) return 0;
  http::URL url;
  if (!http::ParseRequestTarget(target, url)) return 0;
  check_cleaning(url.path);
  if (target != "*") FUZZ_CHECK(!url.raw_path.empty() && url.raw_path[0] == '/');
  check_routing(outer(), method, target);
  check_routing(localized(), method, target);
  return 0;
}
