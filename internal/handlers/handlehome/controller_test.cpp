/*
 * Tests the routes that New registers by sending requests through a real multiplexer with a
 * recorder in place of a connection. Source answers from the sample and records each identifier
 * asked for, or fails on demand, so a case can check the status, the body and the call behind
 * them. Bodies are compared byte for byte with fixture files, so a change to the sample's markup
 * needs new fixtures.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "internal/components/page/sample.h"
#include "internal/handlers/handlehome/resource.h"
#include "platform/http/testing/response_recorder.h"
#include "platform/http/testing/test_request.h"
#include "platform/log/log.h"
#include "platform/log/testing/captured_lines.h"

namespace handlehome {
namespace {

// Located from this source file's path. EXPECT_TRUE is used since gtest's ASSERT macros need a
// void function; when the file cannot be opened the test fails and the returned text is empty.
std::string ReadFixture(const char* name) {
  const auto path = std::filesystem::path(__FILE__).parent_path() / "../../../web/testdata" / name;
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  return {std::istreambuf_iterator<char>(in), {}};
}

// The sample's page source, noting the identifiers it is asked for; or
// failing.
class Source final : public page::Source {
 public:
  explicit Source(bool fail) : fail_(fail) {}
  base::Error ShowHome(const context::Context& ctx, const page::Show& show) const override {
    if (fail_) return base::Error::Text("no pages");
    return sample_.ShowHome(ctx, show);
  }
  base::Error ShowPage(const context::Context& ctx, std::string_view uid,
                       const page::Show& show) const override {
    // Noted before the failure check, so that a failing request is recorded too.
    asked.emplace_back(uid);
    if (fail_) return base::Error::Text("no pages");
    return sample_.ShowPage(ctx, uid, show);
  }
  mutable std::vector<std::string> asked;

 private:
  bool fail_;
  page::Sample sample_;
};

struct Response {
  int status;
  std::string body;
};

// One request to the multiplexer, as a partial-navigation request so that the
// answer is the bare page fragment.
Response Serve(const http::ServeMux& mux, std::string_view method, std::string_view target) {
  http::TestRequest r(method, target, {{"HX-Request", "true"}});
  http::ResponseRecorder rec;
  mux.serve(rec, r);
  return {rec.status(), rec.body()};
}

TEST(Handler, RoutesReachTheirPages) {
  const struct {
    const char* method;
    const char* target;
    const char* fixture;
    const char* uid;  // null: GetPage is not called
  } cases[] = {
      {"GET", "/", "de_home.fragment.html", nullptr},
      {"GET", "/asdf", "de_asdf.fragment.html", "asdf"},
      {"GET", "/favicon.png", "de_asdf.fragment.html", "favicon.png"},
      {"GET", "/a%20b", "de_asdf.fragment.html", "a b"},
      {"HEAD", "/", "de_home.fragment.html", nullptr},
      {"HEAD", "/x", "de_asdf.fragment.html", "x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.target);
    // Made anew for each case, so that asked holds this request's identifiers alone, and declared
    // before the multiplexer so that it outlives it.
    const Source src(false);
    http::ServeMux mux;
    New(mux, src);
    const Response resp = Serve(mux, c.method, c.target);
    EXPECT_EQ(resp.status, 200);
    EXPECT_EQ(resp.body, ReadFixture(c.fixture));
    // For "/" the list must be empty; for "/a%20b" it must hold "a b", the decoded segment.
    EXPECT_EQ(src.asked, c.uid ? std::vector<std::string>{c.uid} : std::vector<std::string>{});
  }
}

TEST(Handler, PageSourceErrorGivesAnEmpty500) {
  logging::testing::CapturedLines log;
  for (const char* target : {"/", "/asdf"}) {
    SCOPED_TRACE(target);
    const Source failing(true);
    http::ServeMux mux;
    New(mux, failing);
    const Response resp = Serve(mux, "GET", target);
    EXPECT_EQ(resp.status, 500);
    EXPECT_EQ(resp.body, "");
  }
  // A failure shows in the status alone; no log line is written for it.
  EXPECT_TRUE(log.lines.empty());
}

TEST(Handler, NewServesTheSamplePageSource) {
  const page::Sample sample;
  http::ServeMux mux;
  New(mux, sample);
  EXPECT_EQ(Serve(mux, "GET", "/asdf").body, ReadFixture("de_asdf.fragment.html"));
}

}  // namespace
}  // namespace handlehome
