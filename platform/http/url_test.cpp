#include "platform/http/url.h"

#include <gtest/gtest.h>

namespace {

TEST(CleanPath, Table) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"", "."},
      {"/", "/"},
      {"/de//about", "/de/about"},
      {"/de/./about", "/de/about"},
      {"/x/../robots.txt", "/robots.txt"},
      {"/../a", "/a"},
      {"/a/b/", "/a/b"},
      {"a/../..", ".."},
      {"../../a", "../../a"},
      {"a/./b/../../c", "c"},
      {"de//asdf", "de/asdf"},
      {"/a/..", "/"},
      {"abc", "abc"},
  };
  for (const auto& c : cases) EXPECT_EQ(http::CleanPath(c.in), c.out) << c.in;
}

TEST(ParseRequestTarget, Forms) {
  http::URL u;
  ASSERT_TRUE(http::ParseRequestTarget("/en/a%20b?c=1&d", u));
  EXPECT_EQ(u.path, "/en/a b");
  EXPECT_EQ(u.raw_path, "/en/a%20b");
  EXPECT_EQ(u.raw_query, "c=1&d");
  EXPECT_FALSE(u.force_query);

  ASSERT_TRUE(http::ParseRequestTarget("/asdf?", u));
  EXPECT_EQ(u.path, "/asdf");
  EXPECT_EQ(u.raw_query, "");
  EXPECT_TRUE(u.force_query);

  ASSERT_TRUE(http::ParseRequestTarget("*", u));
  EXPECT_EQ(u.path, "*");

  ASSERT_TRUE(http::ParseRequestTarget("http://example.com/de/x?q", u));
  EXPECT_EQ(u.path, "/de/x");
  EXPECT_EQ(u.raw_query, "q");
  ASSERT_TRUE(http::ParseRequestTarget("http://example.com", u));
  EXPECT_EQ(u.path, "/");

  EXPECT_FALSE(http::ParseRequestTarget("/bad%zzescape", u));
  EXPECT_FALSE(http::ParseRequestTarget("/bad%2", u));
  EXPECT_FALSE(http::ParseRequestTarget("example.com:80", u));
  EXPECT_FALSE(http::ParseRequestTarget("", u));
}

TEST(URL, EscapedPathFollowsARewrite) {
  http::URL u;
  ASSERT_TRUE(http::ParseRequestTarget("/de/%2E%2E/robots.txt", u));
  EXPECT_EQ(u.path, "/de/../robots.txt");
  EXPECT_EQ(u.escaped_path(), "/de/%2E%2E/robots.txt") << "escapes as sent are kept";
  u.path = "/../robots.txt";
  EXPECT_EQ(u.escaped_path(), "/../robots.txt") << "a rewritten path is escaped anew";

  ASSERT_TRUE(http::ParseRequestTarget("/a%20b/\xC3\xBC", u));
  EXPECT_EQ(u.escaped_path(), "/a%20b/%C3%BC");
}

TEST(EscapePath, KeepsPathCharacters) {
  std::string out;
  http::EscapePath("/a b?#%/$&+,:;=@-_.~\x7f", out);
  EXPECT_EQ(out, "/a%20b%3F%23%25/$&+,:;=@-_.~%7F");
}

TEST(Query, PresenceAndValues) {
  struct Case {
    const char* raw;
    const char* name;
    bool has;
    const char* value;
  } cases[] = {
      {"c", "c", true, ""},        {"c=", "c", true, ""},
      {"x=1&c=2", "c", true, "2"}, {"a+b=x%20y+z", "a b", true, "x y z"},
      {"%63=1", "c", true, "1"},   {"cc=1", "c", false, ""},
      {"", "c", false, ""},        {"c=%zz", "c", false, ""},
      {"c=1;d=2", "c", false, ""}, {"&&c&", "c", true, ""},
  };
  for (const auto& c : cases) {
    http::Query q(c.raw);
    EXPECT_EQ(q.has(c.name), c.has) << c.raw;
    bool found = false;
    EXPECT_EQ(q.get(c.name, &found), c.value) << c.raw;
    EXPECT_EQ(found, c.has) << c.raw;
  }
}

TEST(PercentDecode, RejectsMalformedEscapes) {
  std::string out;
  EXPECT_TRUE(http::PercentDecode("%41%2f+", out));
  EXPECT_EQ(out, "A/+");
  out.clear();
  EXPECT_TRUE(http::PercentDecode("a+b", out, true));
  EXPECT_EQ(out, "a b");
  for (const char* bad : {"%", "%4", "%g0", "a%"}) {
    out.clear();
    EXPECT_FALSE(http::PercentDecode(bad, out)) << bad;
  }
}

}  // namespace
