// The cost of one request through the whole root handler, without sockets:
// routing, the language prefix, rendering and the log lines (written to a
// writer that drops them). The socket's share is measured against peers by
// the wrk-based harness instead.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "internal/server/server.h"
#include "platform/http/header.h"
#include "platform/http/response_writer.h"
#include "platform/http/testing/counting_writer.h"
#include "platform/http/testing/test_request.h"
#include "platform/log/log.h"

namespace {

class Discard final : public base::Writer {
 public:
  base::Error write(std::string_view) override { return {}; }
};

const http::Handler& Root() {
  static const http::Handler root = [] {
    static Discard discard;
    logging::SetOutput(&discard);
    logging::SetLevel(logging::Level::Debug);  // every line is formatted, as in the server
    // The page renders write a line to standard output each.
    int devnull = ::open("/dev/null", O_WRONLY);
    ::dup2(devnull, STDOUT_FILENO);
    return server::Server{8080}.RegisterRoutes();
  }();
  return root;
}

void Request(benchmark::State& state, const char* target, bool fragment) {
  const http::Handler& root = Root();
  http::TestRequest r("GET", target, {{"Host", "localhost"}});
  if (fragment) r.header().add("HX-Request", "true");
  http::CountingWriter w;
  for (auto _ : state) {
    // As a connection does for each request: the target parsed, a new context.
    r.renew();
    w.reset();
    root(w, r);
    benchmark::DoNotOptimize(w.bytes());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * w.bytes()));
}

BENCHMARK_CAPTURE(Request, home_page, "/de/", false);
BENCHMARK_CAPTURE(Request, home_fragment, "/de/", true);
BENCHMARK_CAPTURE(Request, content_page, "/de/asdf", false);
BENCHMARK_CAPTURE(Request, content_fragment, "/de/asdf", true);
// A page of the example site in a site build; the sample page in the others.
BENCHMARK_CAPTURE(Request, garden_page, "/de/garden", false);
BENCHMARK_CAPTURE(Request, garden_fragment, "/de/garden", true);
BENCHMARK_CAPTURE(Request, script_asset, "/js/htmx.min.js", false);
BENCHMARK_CAPTURE(Request, redirect, "/asdf?x=1", false);

}  // namespace
