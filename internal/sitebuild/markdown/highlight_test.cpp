/*
 * Runs Highlight on short pieces of code and checks its HTML from two sides: that certain spans
 * occur in it, and that the text left without markup is the code that went in. Shown() and Count()
 * serve these checks. The expected spans depend on the syntax definitions of KSyntaxHighlighting,
 * so a change there can fail a test with Highlight untouched.
 */
#include "internal/sitebuild/markdown/highlight.h"

#include <gtest/gtest.h>

#include <regex>

namespace sitebuild {
namespace {

// The text a reader sees: the markup taken out and the entities read.
std::string Shown(std::string html) {
  // Works because a ">" of the code is escaped in the output, so each "<" up to the next ">" is
  // markup.
  html = std::regex_replace(html, std::regex("<[^>]*>"), "");
  // "&amp;" has to come last: read first, it would turn "&amp;lt;", the code's own "&lt;", into
  // "&lt;" and then into "<".
  for (auto [entity, c] :
       {std::pair{"&lt;", "<"}, {"&gt;", ">"}, {"&#34;", "\""}, {"&#39;", "'"}, {"&amp;", "&"}})
    html = std::regex_replace(html, std::regex(entity), c);
  return html;
}

std::size_t Count(const std::string& s, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = s.find(part); at != std::string::npos; at = s.find(part, at + 1)) ++n;
  return n;
}

TEST(Highlight, TokensOfTheLanguagesInTheirClasses) {
  struct Case {
    const char* language;
    const char* code;
    std::vector<std::string> spans;
  };
  // The spans are compared whole, so they also fix where a token ends: the "#include" span closes
  // before its newline, and YAML's comment takes in the space before the "#".
  const Case cases[] = {
      {"cpp",
       "#include <vector>\nint main() { puts(\"hi\\n\"); return 0x1f; }  // done\n",
       {"<span class=\"hl-preproc\">#include &lt;vector&gt;</span>\n",
        "<span class=\"hl-type\">int</span>", "<span class=\"hl-string\">&#34;hi</span>",
        "<span class=\"hl-escape\">\\n</span>", "<span class=\"hl-keyword\">return</span>",
        "<span class=\"hl-number\">0x1f</span>", "<span class=\"hl-comment\">// done</span>"}},
      {"python",
       "def f(x):\n    return 'a' if x else None  # no\n",
       {"<span class=\"hl-keyword\">def</span>", "<span class=\"hl-string\">&#39;a&#39;</span>",
        "<span class=\"hl-keyword\">if</span>", "<span class=\"hl-comment\"># no</span>"}},
      {"sh",
       "for f in *.md; do echo \"$f\"; done\n",
       {"<span class=\"hl-keyword\">for</span>", "<span class=\"hl-variable\">$f</span>"}},
      {"yaml",
       "name: Anna # who\nweight: 3\n",
       {"<span class=\"hl-function\">name</span>", "<span class=\"hl-comment\"> # who</span>",
        "<span class=\"hl-number\">3</span>"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    const auto html = Highlight(c.language, c.code);
    // Ends the test here when there is no HTML, since the lines below read it.
    ASSERT_TRUE(html);
    for (const std::string& span : c.spans) EXPECT_NE(html->find(span), std::string::npos) << *html;
    EXPECT_EQ(Shown(*html), c.code);
  }
}

TEST(Highlight, LanguagesByExtensionOrNameAndUnknownOnesNot) {
  // Some are found as a file extension ("py", "yml"), others by the language's name in any case
  // ("C++", "Python").
  for (const char* known : {"cpp", "c++", "C++", "py", "python", "Python", "sh", "bash", "yaml",
                            "yml", "YAML", "json", "rust"})
    EXPECT_TRUE(Highlight(known, "x\n")) << known;
  for (const char* unknown : {"", "nosuchlanguage", "text", "shell", "*"})
    EXPECT_FALSE(Highlight(unknown, "x\n")) << unknown;
}

TEST(Highlight, SpansEndWithTheirLineAndTheTextIsEscaped) {
  // Holds a comment across two lines, all of the characters "<", ">", "&" and the double quote, an
  // empty line, and an end without a newline.
  const std::string code = "/* a <b>\n & c */ f(\"</code>\");\n\nlast";
  const auto html = Highlight("cpp", code);
  ASSERT_TRUE(html);
  EXPECT_EQ(Shown(*html), code);
  // The comment goes on in the second line, opened afresh there.
  EXPECT_NE(html->find("<span class=\"hl-comment\">/* a &lt;b&gt;</span>\n"
                       "<span class=\"hl-comment\"> &amp; c */</span>"),
            std::string::npos)
      << *html;
  EXPECT_NE(html->find("&#34;&lt;/code&gt;&#34;"), std::string::npos) << *html;
  // Such a tag from the code would close the element that the highlighted text is put into.
  EXPECT_EQ(html->find("</code>"), std::string::npos);
  // Each line opens as many spans as it closes.
  std::size_t start = 0;
  // A span left open over a newline would show as unequal counts in its line.
  for (std::size_t end; (end = html->find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string line = html->substr(start, end - start);
    EXPECT_EQ(Count(line, "<span "), Count(line, "</span>")) << line;
  }
}

}  // namespace
}  // namespace sitebuild
