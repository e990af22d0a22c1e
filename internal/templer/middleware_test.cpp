/*
 * Tests how Path reads back what Middleware recorded in the request context. One test sends
 * requests through a wrapped handler, the other asks a context that holds no record. The fixture
 * captures log lines, so both the silence of the first case and the error line of the second can
 * be checked.
 */
#include "internal/templer/middleware.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/http/testing/response_recorder.h"
#include "platform/http/testing/test_request.h"
#include "platform/log/log.h"
#include "platform/log/testing/captured_lines.h"

namespace templer {
namespace {

class PathTest : public ::testing::Test {
 protected:
  logging::testing::CapturedLines log_;
};

TEST_F(PathTest, IsThePathAsReceivedWithoutItsSlash) {
  struct Case {
    const char* target;
    const char* path;
  } cases[] = {
      {"/en/asdf", "en/asdf"},
      {"/", ""},
      {"/de/a%20b/?x=1", "de/a b/"},
      {"/de//x", "de//x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    // "/" gives an empty path, so an empty start value could not reveal a handler that never ran.
    std::string seen = "<not called>";
    http::Handler h = Middleware([&seen](http::ResponseWriter&, const http::Request& r) {
      // A later rewrite of the shared URL record leaves the stored value alone.
      r.url->rewrite_path([](std::string& p) { p = "/rewritten"; });
      seen = Path(r.context());
    });
    http::TestRequest req("GET", c.target);
    http::ResponseRecorder w;
    h(w, req);
    EXPECT_EQ(seen, c.path);
  }
  EXPECT_TRUE(log_.lines.empty());
}

TEST_F(PathTest, MissingValueIsAnEmptyPathAndAnErrorLine) {
  EXPECT_EQ(Path(context::Context()), "");
  ASSERT_EQ(log_.lines.size(), 1u);
  const std::string& line = log_.lines[0];
  // Compares from character 19 on, leaving out what the logger puts before the level.
  EXPECT_EQ(line.substr(19), " ERROR could not extract request path from context\n") << line;
}

}  // namespace
}  // namespace templer
