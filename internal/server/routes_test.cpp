#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "internal/server/server.h"
#include "platform/http/testing/response_recorder.h"
#include "platform/http/testing/test_request.h"
#include "platform/log/log.h"
#include "platform/log/testing/captured_lines.h"

namespace {

// The root handler, with the log captured from before it is built.
class Pipeline : public ::testing::Test {
 protected:
  void SetUp() override { root_ = server::Server{8080}.RegisterRoutes(); }

  struct Answer {
    int status;
    http::Header header;
    std::string body;
  };
  Answer send(std::string_view method, std::string_view target,
              http::TestRequest::Fields fields = {}) {
    http::TestRequest r(method, target, fields);
    http::ResponseRecorder w;
    log_.lines.clear();
    root_(w, r);
    return {w.status(), w.result_header(), w.body()};
  }
  // The "request" line of the last request: its method and path attributes.
  std::string request_line() {
    for (auto it = log_.lines.rbegin(); it != log_.lines.rend(); ++it) {
      std::smatch m;
      static const std::regex re(
          " INFO request (method=\\S+ path=(?:\"[^\"]*\"|\\S+)) duration=\\S+\n$");
      if (std::regex_search(*it, m, re)) return m[1];
    }
    return "";
  }
  logging::testing::CapturedLines log_;
  http::Handler root_;
};

TEST_F(Pipeline, RegistersEveryAssetInWalkOrder) {
  std::vector<std::string> paths;
  for (const auto& l : log_.lines) {
    auto p = l.find(" INFO registering file path=");
    if (p != std::string::npos) paths.push_back(l.substr(p + 28, l.size() - p - 29));
  }
  EXPECT_EQ(paths, (std::vector<std::string>{"/css/input.css", "/css/output.css", "/favicon.png",
                                             "/fonts/Outfit-Latin-Variable.woff2",
                                             "/fonts/Outfit-LatinExt-Variable.woff2",
                                             "/js/htmx.min.js", "/robots.txt"}));
}

// Which part of the site answers: an asset route, the language redirect, a
// page (home: the tile "asdfAasdf!"; content: "This is my page Title") or
// the localized file server; and what the request line shows.
TEST_F(Pipeline, OutcomesAndTheirRequestLines) {
  struct Case {
    const char* method;
    const char* target;
    int status;
    const char* location;  // "" when none
    const char* body_has;
    const char* line;
  } cases[] = {
      {"GET", "/", 302, "/de/", "Found", "method=GET path=/"},
      {"GET", "/robots.txt", 200, "", "User-agent: *", "method=GET path=/robots.txt"},
      {"POST", "/robots.txt", 200, "", "User-agent: *", "method=POST path=/robots.txt"},
      {"GET", "/css/output.css", 200, "", "tailwindcss", "method=GET path=/css/output.css"},
      // An asset route is exact: with a trailing "/" the path needs a prefix.
      {"GET", "/css/output.css/", 302, "/de/css/output.css/", "Found",
       "method=GET path=/css/output.css/"},
      {"GET", "/de/", 200, "", "asdfAasdf!", "method=GET path=/"},
      {"GET", "/de", 200, "", "asdfAasdf!", "method=GET path=/"},
      {"HEAD", "/en/", 200, "", "asdfAasdf!", "method=HEAD path=/"},
      {"GET", "/en/about", 200, "", "This is my page Title", "method=GET path=/about"},
      {"HEAD", "/en/about", 200, "", "This is my page Title", "method=HEAD path=/about"},
      {"GET", "/de/a%20b", 200, "", "This is my page Title", "method=GET path=\"/a b\""},
      // Every one-segment GET path under a prefix is a content page.
      {"GET", "/de/favicon.png", 200, "", "This is my page Title", "method=GET path=/favicon.png"},
      {"GET", "/en/css", 200, "", "This is my page Title", "method=GET path=/css"},
      {"GET", "/en/css/", 200, "", "This is my page Title", "method=GET path=/css"},
      // Two segments or more, or another method: the localized file server.
      {"GET", "/de/css/output.css", 200, "", "tailwindcss", "method=GET path=/css/output.css"},
      {"DELETE", "/de/", 200, "", "<a href=\"css/\">css/</a>", "method=DELETE path=/"},
      {"POST", "/en", 200, "", "<a href=\"robots.txt\">", "method=POST path=/"},
      {"POST", "/de/about", 404, "", "404 page not found", "method=POST path=/about"},
      // The sample has no pages of tiles: their addresses are the file server's.
      {"GET", "/de/page/2", 404, "", "404 page not found", "method=GET path=/page/2"},
      // Unclean paths are redirected by the outer multiplexer, query and all.
      {"GET", "/de//about", 301, "/de/about", "Moved Permanently", "method=GET path=/de//about"},
      {"GET", "/de/./about", 301, "/de/about", "", "method=GET path=/de/./about"},
      {"GET", "/x/../robots.txt", 301, "/robots.txt", "", "method=GET path=/x/../robots.txt"},
      {"POST", "/de//about?x=1&y", 301, "/de/about?x=1&y", "", "method=POST path=/de//about"},
      {"GET", "/de//about?", 301, "/de/about", "", "method=GET path=/de//about"},
      {"GET", "/de//a%20b%2F/", 301, "/de/a%20b%2F/", "", "method=GET path=\"/de//a b//\""},
      // Escaped dots become dot segments once the prefix is cut; the inner
      // multiplexer redirects then.
      {"GET", "/de/%2E%2E/robots.txt", 301, "/robots.txt", "", "method=GET path=/../robots.txt"},
      {"GET", "*", 400, "", "", "method=GET path=*"},
  };
  for (const auto& c : cases) {
    Answer a = send(c.method, c.target);
    EXPECT_EQ(a.status, c.status) << c.method << ' ' << c.target;
    EXPECT_EQ(a.header.get("Location"), c.location) << c.method << ' ' << c.target;
    EXPECT_NE(a.body.find(c.body_has), std::string::npos) << c.method << ' ' << c.target;
    EXPECT_EQ(request_line(), c.line) << c.method << ' ' << c.target;
  }
}

TEST_F(Pipeline, LanguageFollowsAcceptLanguage) {
  Answer a = send("GET", "/", {{"Accept-Language", "en-US,en;q=0.9"}});
  EXPECT_EQ(a.status, 302);
  EXPECT_EQ(a.header.get("Location"), "/en/");
  EXPECT_EQ(a.body, "<a href=\"/en/\">Found</a>.\n\n");
}

TEST_F(Pipeline, FullPageLogsItsLines) {
  logging::SetLevel(logging::Level::Debug);  // as start-up does
  Answer a = send("GET", "/en/asdf");
  logging::SetLevel(logging::Level::Info);
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(a.body.substr(0, 29), "<!doctype html><html lang=\"en");
  std::vector<std::string> msgs;
  for (const auto& l : log_.lines) msgs.push_back(l.substr(20, l.find(' ', 26) - 20));
  EXPECT_EQ(msgs, (std::vector<std::string>{"DEBUG HX-Request", "INFO path", "INFO path",
                                            "INFO request"}));
}

}  // namespace
