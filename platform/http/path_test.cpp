/*
 * Runs tables of paths through the cleaning functions, under both ways of treating a trailing
 * slash. The second table also holds the quick test against the cleaning itself, so a change to
 * one that the other doesn't follow fails here.
 */
#include "platform/http/path.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using http::TrailingSlash;

TEST(CleanPath, Table) {
  // In "a/./b/../../c" the two ".." remove "b" and then "a", which leaves "c". "..." and "..b" are
  // ordinary names, as just the exact elements "." and ".." are special.
  struct Case {
    const char* in;
    const char* drop;  // CleanPath(in, kDrop)
    const char* keep;  // CleanPath(in, kKeep)
  } cases[] = {
      {"", ".", "."},
      {"/", "/", "/"},
      {"//", "/", "/"},
      {"/de//about", "/de/about", "/de/about"},
      {"/de/./about", "/de/about", "/de/about"},
      {"/x/../robots.txt", "/robots.txt", "/robots.txt"},
      {"/../a", "/a", "/a"},
      {"/a/..", "/", "/"},
      {"/a/../", "/", "/"},
      {"abc", "abc", "abc"},
      {"a/../..", "..", ".."},
      {"../../a", "../../a", "../../a"},
      {"a/./b/../../c", "c", "c"},
      {"de//asdf", "de/asdf", "de/asdf"},
      {".", ".", "."},
      {"..", "..", ".."},
      {"...", "...", "..."},
      {"/.a/..b", "/.a/..b", "/.a/..b"},
      // Where the two differ: a trailing "/".
      {"/a/b/", "/a/b", "/a/b/"},
      {"/a//", "/a", "/a/"},
      {"/a/./", "/a", "/a/"},
      {"/a/b/../", "/a", "/a/"},
      {"a/", "a", "a/"},
      {"./", ".", "./"},
      {"../", "..", "../"},
  };
  for (const Case& c : cases) {
    // The quotes keep an empty input visible in the message.
    EXPECT_EQ(http::CleanPath(c.in, TrailingSlash::kDrop), c.drop) << '"' << c.in << '"';
    EXPECT_EQ(http::CleanPath(c.in, TrailingSlash::kKeep), c.keep) << '"' << c.in << '"';
  }
}

TEST(IsCleanRootedPath, AgreesWithCleaning) {
  struct Case {
    const char* in;
    bool drop, keep;
  } cases[] = {
      {"/", true, true},
      {"/a", true, true},
      {"/a/b.txt", true, true},
      {"/a/", false, true},
      {"/.well-known/x", true, true},
      {"/..a", true, true},
      {"", false, false},
      {"a", false, false},
      {"a/b", false, false},
      {"//", false, false},
      {"//a", false, false},
      {"/a//", false, false},
      {"/a//b", false, false},
      {"/.", false, false},
      {"/./", false, false},
      {"/a/.", false, false},
      {"/..", false, false},
      {"/a/../b", false, false},
      {"/a/../", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.in + "\"");
    EXPECT_EQ(http::IsCleanRootedPath(c.in, TrailingSlash::kDrop), c.drop);
    EXPECT_EQ(http::IsCleanRootedPath(c.in, TrailingSlash::kKeep), c.keep);
    // The fast test says what comparing with a cleaned copy would.
    for (TrailingSlash s : {TrailingSlash::kDrop, TrailingSlash::kKeep}) {
      // As a view, it is compared by its characters and not by its address.
      const std::string_view in = c.in;
      EXPECT_EQ(http::IsCleanRootedPath(in, s),
                in.starts_with('/') && http::CleanPath(in, s) == in);
    }
  }
}

TEST(RootedPath, AddsTheRootOnlyWhenMissing) {
  // The old content shows that RootedPath empties the buffer before writing.
  std::string buf = "left over";
  const std::string_view rooted = "/a/b";
  // Equal addresses prove that the view is of the argument itself.
  EXPECT_EQ(http::RootedPath(rooted, buf).data(), rooted.data()) << "no copy";
  // The result points into buf and the next call overwrites it, so each is compared at once.
  EXPECT_EQ(http::RootedPath("a/b", buf), "/a/b");
  EXPECT_EQ(http::RootedPath("", buf), "/");
  EXPECT_EQ(http::RootedPath("index.html", buf), "/index.html");
}

}  // namespace
