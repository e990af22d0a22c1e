/*
 * Checks target parsing, path escaping, query lookup and percent-decoding against fixed inputs.
 * The URL tests reuse one record across several parses, so they also show that nothing of an
 * earlier target stays behind. The two tables feed each row to several functions that have to
 * agree: has() with get(), and both decoders with the validator and the compare.
 */
#include "platform/http/url.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ParseRequestTarget, Forms) {
  http::URL u;
  ASSERT_TRUE(http::ParseRequestTarget("/en/a%20b?c=1&d", u));
  EXPECT_EQ(u.path, "/en/a b");
  EXPECT_EQ(u.raw_path, "/en/a%20b");
  EXPECT_EQ(u.raw_query, "c=1&d");
  EXPECT_FALSE(u.force_query);

  ASSERT_TRUE(http::ParseRequestTarget("/asdf?", u));
  EXPECT_EQ(u.path, "/asdf");
  // The "c=1&d" of the first parse must be gone.
  EXPECT_EQ(u.raw_query, "");
  EXPECT_TRUE(u.force_query);

  ASSERT_TRUE(http::ParseRequestTarget("*", u));
  EXPECT_EQ(u.path, "*");

  ASSERT_TRUE(http::ParseRequestTarget("http://example.com/de/x?q", u));
  EXPECT_EQ(u.path, "/de/x");
  EXPECT_EQ(u.raw_query, "q");
  ASSERT_TRUE(http::ParseRequestTarget("http://example.com", u));
  EXPECT_EQ(u.path, "/");

  // Each fails for its own reason: "zz" is not hex, "%2" ends a digit short, "example.com:80" has
  // neither a leading "/" nor "://", and the last is empty.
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
  // raw_path still holds "/de/%2E%2E/robots.txt", which no longer decodes to the path; dots need
  // no escape, so they come out plain.
  u.rewrite_path([](std::string& p) { p = "/../robots.txt"; });
  EXPECT_EQ(u.escaped_path(), "/../robots.txt") << "a rewritten path is escaped anew";

  // The bare bytes C3 and BC may not stand in an escaped path, so raw_path is turned down and the
  // whole path is escaped from its decoded form.
  ASSERT_TRUE(http::ParseRequestTarget("/a%20b/\xC3\xBC", u));
  EXPECT_EQ(u.escaped_path(), "/a%20b/%C3%BC");
}

TEST(EscapePath, KeepsPathCharacters) {
  std::string out;
  http::EscapePath("/a b?#%/$&+,:;=@-_.~\x7f", out);
  EXPECT_EQ(out, "/a%20b%3F%23%25/$&+,:;=@-_.~%7F");
}

TEST(Query, PresenceAndValues) {
  // An empty value goes with both a missing parameter and one without a value; `has` tells them
  // apart. "c=%zz" and "c=1;d=2" count as missing because the whole parameter is dropped.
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

TEST(PercentDecode, Table) {
  using http::Component;
  struct Case {
    std::string_view in;
    Component component;
    bool ok;
    // A string_view, so that the NUL decoded from "%00" counts as one byte.
    std::string_view out;  // when ok
  } cases[] = {
      {"", Component::kPath, true, ""},
      {"/de/asdf", Component::kPath, true, "/de/asdf"},
      {"%41%2f%2F", Component::kPath, true, "A//"},
      {"%c3%BC", Component::kPath, true, "\xC3\xBC"},
      {"%00", Component::kPath, true, std::string_view("\0", 1)},
      {"%2E%2E", Component::kPath, true, ".."},
      {"%25", Component::kPath, true, "%"},
      {"%2525", Component::kPath, true, "%25"},
      // "+" is a space in a query only: the one difference between the two.
      {"a+b", Component::kPath, true, "a+b"},
      {"a+b", Component::kQuery, true, "a b"},
      {"a%2Bb", Component::kQuery, true, "a+b"},
      {"%", Component::kPath, false, ""},
      {"%4", Component::kPath, false, ""},
      {"a%", Component::kPath, false, ""},
      {"%g0", Component::kPath, false, ""},
      {"%0g", Component::kQuery, false, ""},
      {"%%41", Component::kPath, false, ""},
      {"ok%zz", Component::kQuery, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.in) + (c.component == Component::kQuery ? " (query)" : " (path)"));
    EXPECT_EQ(http::ValidPercentEscapes(c.in), c.ok);
    std::string out;
    EXPECT_EQ(http::PercentDecode(c.in, out, c.component), c.ok);
    // Exactly the room the function asks for, as decoding never makes the text longer.
    std::string buf(c.in.size(), '\xff');
    std::size_t n = 0;
    EXPECT_EQ(http::PercentDecode(c.in, buf.data(), n, c.component), c.ok);
    EXPECT_EQ(http::PercentDecodedEquals(c.in, c.out, c.component), c.ok);
    // After a failure `out` can hold a decoded prefix, such as "ok" from "ok%zz", so it is not
    // compared.
    if (!c.ok) continue;
    EXPECT_EQ(out, c.out);
    EXPECT_EQ(std::string_view(buf.data(), n), c.out);
    // A compare stops at the first byte that differs, and at a length that does.
    std::string longer(c.out);
    longer += 'x';
    EXPECT_FALSE(http::PercentDecodedEquals(c.in, longer, c.component));
    // substr(1) throws on an empty view. A row such as "%2E%2E" matches the one "." left, then has
    // a byte too many.
    if (!c.out.empty()) {
      EXPECT_FALSE(http::PercentDecodedEquals(c.in, c.out.substr(1), c.component));
    }
  }
}

}  // namespace
