/*
 * Registers three aliases and a catch-all on one multiplexer, then sends requests that either
 * match an alias or nearly do. The catch-all's 302 differs from the aliases' 301, so the status
 * alone tells which route answered. The aliases array is declared before the multiplexer and so
 * outlives the routes.
 */
#include "internal/server/aliases.h"

#include <gtest/gtest.h>

#include "platform/http/testing/response_recorder.h"
#include "platform/http/testing/test_request.h"
#include "platform/log/testing/captured_lines.h"

namespace {

// The aliases on a multiplexer of their own, whose catch-all stands for the
// language redirect.
TEST(RegisterAliases, EachAnswersItsPathAloneWithTheRedirect) {
  // Must exist before registerAliases runs, which writes one line per alias.
  logging::testing::CapturedLines log;
  const page::Bundle::Alias aliases[] = {
      {"/blog/2019/x.html", "/en/garden"}, {"/my post", "/de/river"}, {"/old/", "/de/notes"}};
  http::ServeMux mux;
  server::registerAliases(mux, aliases);
  mux.handle("/", [](http::ResponseWriter& w, const http::Request&) { w.write_header(302); });
  // An assertion that ends the test, since the next check indexes the first line.
  ASSERT_EQ(log.lines.size(), 3u);
  EXPECT_NE(log.lines[0].find(" INFO registering alias path=/blog/2019/x.html target=/en/garden\n"),
            std::string::npos)
      << log.lines[0];

  const struct {
    const char* method;
    const char* target;
    int status;
    const char* location;
  } cases[] = {
      {"GET", "/blog/2019/x.html", 301, "/en/garden"},
      {"HEAD", "/blog/2019/x.html", 301, "/en/garden"},
      {"POST", "/blog/2019/x.html", 301, "/en/garden"},
      {"GET", "/blog/2019/x.html?from=feed", 301, "/en/garden"},
      {"GET", "/my%20post", 301, "/de/river"},
      {"GET", "/old/", 301, "/de/notes"},
      // Only the alias itself: not below it, not without its slash, not another case.
      {"GET", "/old/x", 302, nullptr},
      {"GET", "/old", 302, nullptr},
      {"GET", "/blog/2019/", 302, nullptr},
      {"GET", "/Blog/2019/x.html", 302, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.target);
    http::TestRequest r(c.method, c.target);
    http::ResponseRecorder w;
    mux.serve(w, r);
    EXPECT_EQ(w.status(), c.status);
    // The catch-all sets no Location, so its cases carry null and are judged by status alone.
    if (c.location) {
      EXPECT_EQ(w.result_header().get("Location"), c.location);
    }
  }
}

}  // namespace
