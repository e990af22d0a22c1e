/*
 * Checks the answer that Redirect writes and the text that AppendQuery builds. Each row of the
 * first table sends one target through Redirect into a fresh recorder, then compares status,
 * Location, Content-Type and body. The second table needs no request, as AppendQuery only changes
 * a string.
 */
#include "platform/http/redirect.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/http/testing/response_recorder.h"
#include "platform/http/testing/test_request.h"

namespace {

// The location and the link in the body can differ for one target: bytes from 0x80 up are
// percent-encoded only in Location, while the body keeps them and is HTML-escaped instead. So
// \xc3\xbc becomes %c3%bc in one and stays raw in the other.
struct Case {
  const char* method;
  std::string target;
  int code;
  std::string location;
  // True for GET and HEAD, although HEAD expects an empty body.
  bool content_type;
  std::string body;
};

TEST(Redirect, Table) {
  // In "/de//a/./b/../c/" the empty and "." segments drop out, ".." removes "b", and the trailing
  // slash stays, which gives "/de/a/c/".
  const Case cases[] = {
      {"GET", "/en/", 302, "/en/", true, "<a href=\"/en/\">Found</a>.\n\n"},
      {"GET", "/de//a/./b/../c/", 301, "/de/a/c/", true,
       "<a href=\"/de/a/c/\">Moved Permanently</a>.\n\n"},
      {"GET", "/a/../../", 301, "/", true, "<a href=\"/\">Moved Permanently</a>.\n\n"},
      {"GET", "/de/a%41/../b", 302, "/de/b", true, "<a href=\"/de/b\">Found</a>.\n\n"},
      // The query is appended as it is, even when it looks like a path.
      {"GET", "/de/x/../y?p=/../z&q", 302, "/de/y?p=/../z&q", true,
       "<a href=\"/de/y?p=/../z&amp;q\">Found</a>.\n\n"},
      {"GET", "/de/asdf?", 302, "/de/asdf?", true, "<a href=\"/de/asdf?\">Found</a>.\n\n"},
      {"GET", "/de/a b", 302, "/de/a b", true, "<a href=\"/de/a b\">Found</a>.\n\n"},
      {"GET", "/de/\xc3\xbc", 302, "/de/%c3%bc", true, "<a href=\"/de/\xc3\xbc\">Found</a>.\n\n"},
      {"GET", "/de/x?a=1&b=<2>", 302, "/de/x?a=1&b=<2>", true,
       "<a href=\"/de/x?a=1&amp;b=&lt;2&gt;\">Found</a>.\n\n"},
      {"GET", "/de/\"it's\"", 302, "/de/\"it's\"", true,
       "<a href=\"/de/&#34;it&#39;s&#34;\">Found</a>.\n\n"},
      // Targets that do not parse go out unchanged, not even cleaned.
      {"GET", "/de/\x01/../x", 302, "/de/\x01/../x", true,
       "<a href=\"/de/\x01/../x\">Found</a>.\n\n"},
      {"GET", "/de/a%zz/../b", 302, "/de/a%zz/../b", true,
       "<a href=\"/de/a%zz/../b\">Found</a>.\n\n"},
      {"GET", "/de/x/..#%g", 302, "/de/x/..#%g", true, "<a href=\"/de/x/..#%g\">Found</a>.\n\n"},
      {"GET", "/\xff/..\x7f", 302, "/%ff/..\x7f", true, "<a href=\"/\xff/..\x7f\">Found</a>.\n\n"},
      // A target that a browser would read as another host's stays on this site.
      {"GET", "/de/../\\evil.example/x", 302, "/%5cevil.example/x", true,
       "<a href=\"/%5cevil.example/x\">Found</a>.\n\n"},
      {"GET", "/de/\\x", 302, "/de/\\x", true, "<a href=\"/de/\\x\">Found</a>.\n\n"},
      // With a scheme or a host the target is not ours to clean.
      {"GET", "http://example.com/a/../b", 302, "http://example.com/a/../b", true,
       "<a href=\"http://example.com/a/../b\">Found</a>.\n\n"},
      {"GET", "//example.com/a/../b", 302, "//example.com/a/../b", true,
       "<a href=\"//example.com/a/../b\">Found</a>.\n\n"},
      {"HEAD", "/de//", 302, "/de/", true, ""},
      {"POST", "/de/asdf", 302, "/de/asdf", false, ""},
      {"DELETE", "/de/./x", 301, "/de/x", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.target);
    // Redirect reads only the method of the request, so "/from" shows up in no result: relative
    // targets are not resolved against it.
    http::TestRequest r(c.method, "/from");
    http::ResponseRecorder w;
    http::Redirect(w, r, c.target, c.code);
    EXPECT_EQ(w.status(), c.code);
    EXPECT_EQ(w.result_header().get("Location"), c.location);
    if (c.content_type)
      EXPECT_EQ(w.result_header().get("Content-Type"), "text/html; charset=utf-8");
    else
      EXPECT_FALSE(w.result_header().has("Content-Type"));
    EXPECT_EQ(w.body(), c.body);
  }
}

TEST(AppendQuery, KeepsAQueryThatHasText) {
  struct Case {
    const char* target;
    const char* query;
    const char* out;
  } cases[] = {
      {"/de/a", "", "/de/a"},  // also for a target that ended in a bare "?"
      {"/de/a", "x=1&y", "/de/a?x=1&y"},
      {"/de/a", "?", "/de/a??"},
      {"./", "p=/../q", "./?p=/../q"},
      {"", "q", "?q"},
  };
  for (const Case& c : cases) {
    std::string target = c.target;
    http::AppendQuery(target, c.query);
    EXPECT_EQ(target, c.out) << c.target << " + " << c.query;
  }
}

}  // namespace
