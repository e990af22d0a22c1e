/*
 * Runs tables of inputs through the escaping and the link-target test, and makes the one-part
 * test, the two-part test and the filter agree on the same URLs.
 */
#include "platform/html/escape.h"

#include <gtest/gtest.h>

#include <string>

namespace html {
namespace {

// The input "&amp; &lt;" shows that existing entities are escaped once more: the input counts as
// plain text.
TEST(Escape, ReplacesExactlyTheFiveCharacters) {
  struct Case {
    std::string_view in, want;
  };
  const Case cases[] = {
      {R"(a&b'c<d>e"f)", "a&amp;b&#39;c&lt;d&gt;e&#34;f"},
      {R"(&'<>")", "&amp;&#39;&lt;&gt;&#34;"},
      {"plain text / = ; ` ?", "plain text / = ; ` ?"},
      {"Grüße, 日本語 ✓", "Grüße, 日本語 ✓"},
      {"&amp; &lt;", "&amp;amp; &amp;lt;"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Escape(c.in), c.want) << c.in;
}

// The value has several pieces, so a count of one shows that the first error ends the loop.
TEST(Escape, WriterStopsAtTheFirstFailure) {
  struct Failing final : base::Writer {
    int writes = 0;
    base::Error write(std::string_view) override {
      ++writes;
      return base::Error::Text("broken");
    }
  } w;
  EXPECT_EQ(WriteEscaped(w, "a<b<c"), base::Error::Text("broken"));
  EXPECT_EQ(w.writes, 1);
}

// Splitting covers the joining code: "ht" and "tps" become "https" and pass, while "java" and
// "script" make 10 characters, over the 8 that can be joined, and fail.
TEST(URLTest, PassesOnlySchemeLessAndSafeSchemes) {
  struct Case {
    std::string_view in;
    bool safe;
  };
  const Case cases[] = {
      {"/de/asdf", true},
      {"asdf", true},
      {"", true},
      {"/javascript:alert(1)", true},
      {"a/b:c", true},
      {"http://example.com", true},
      {"https://example.com", true},
      {"mailto:me@example.com", true},
      {"tel:+491234", true},
      {"ftp://example.com", true},
      {"ftps://example.com", true},
      {"HTTPS://example.com", true},
      {"MailTo:me@example.com", true},
      {"javascript:alert(1)", false},
      {"JavaScript:alert(1)", false},
      {"data:text/html,<b>", false},
      {"httpx://example.com", false},
      {":nothing-before", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsSafeURL(c.in), c.safe) << c.in;
    EXPECT_EQ(FilterURL(c.in), c.safe ? c.in : "about:invalid#unsafe") << c.in;
    // Every split of the value into prefix and rest tests the same.
    for (std::size_t i = 0; i <= c.in.size(); ++i)
      EXPECT_EQ(IsSafeURL(c.in.substr(0, i), c.in.substr(i)), c.safe) << c.in << " split at " << i;
  }
}

}  // namespace
}  // namespace html
