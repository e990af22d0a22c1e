#include "internal/sitebuild/markdown.h"

#include <gtest/gtest.h>

#include <vector>

namespace sitebuild {
namespace {

// Knows the files a.pdf and img/p.jpg; an image becomes [image path|alt|title].
struct Folder {
  std::vector<Reference> seen;
  Resolved operator()(const Reference& ref) {
    seen.push_back(ref);
    // Matches on the cleaned path but names the target as written, so the problem shows what the
    // page's author typed.
    if (ref.path != "a.pdf" && ref.path != "img/p.jpg") return {.problem = "no " + ref.target};
    if (ref.image) return {.html = "[image " + ref.path + "|" + ref.alt + "|" + ref.title + "]"};
    // The suffix goes back after the new path: "a.pdf#page=2" becomes "/page/a.pdf#page=2".
    return {.target = "/page/" + ref.path + ref.suffix};
  }
};

std::string Render(std::string_view md, Folder& folder, Problems& problems) {
  // std::function copies what it is given; without std::ref, `seen` would fill in a copy and the
  // caller's stay empty. The Markdown's first line counts as 10.
  return MarkdownToHTML(md, std::ref(folder), "pages/page/index.en.md", 10, problems);
}

TEST(MarkdownToHTML, RelativeLinksAndImagesNameFilesOfTheFolder) {
  Folder folder;
  Problems problems;
  const std::string html = Render(
      "[one](a.pdf#page=2) [two](./img/../a.pdf?x=1) [out](https://a.example/a.pdf) "
      "[top](/en/other) [here](#part)\n\n![A *p*\nx](img/p%2Ejpg \"T\")\n",
      folder, problems);
  EXPECT_EQ(problems.text(), "");
  EXPECT_EQ(html,
            "<p><a href=\"/page/a.pdf#page=2\">one</a> <a href=\"/page/a.pdf?x=1\">two</a> "
            "<a href=\"https://a.example/a.pdf\">out</a> <a href=\"/en/other\">top</a> "
            "<a href=\"#part\">here</a></p>\n<p>[image img/p.jpg|A p x|T]</p>\n");
  // ASSERT, not EXPECT: the indexing below needs three elements.
  ASSERT_EQ(folder.seen.size(), 3u);  // only the relative ones
  EXPECT_EQ(folder.seen[0].line, 10);
  // The image opens on the Markdown's third line (12), but its description breaks, which puts the
  // target on the fourth: 10 + 3.
  EXPECT_EQ(folder.seen[2].line, 13);  // where its target is written
}

TEST(MarkdownToHTML, GitHubExtensionsAndRawHTML) {
  Folder folder;
  Problems problems;
  const std::string html = Render(
      "| a | b |\n|---|--:|\n| 1 | 2 |\n\n~~old~~ www.example.org\n\n<div "
      "class=\"x\"><b>kept</b></div>\n",
      folder, problems);
  EXPECT_EQ(problems.text(), "");
  EXPECT_NE(html.find("<th>a</th>\n<th align=\"right\">b</th>"), std::string::npos) << html;
  EXPECT_NE(html.find("<del>old</del> <a href=\"http://www.example.org\">www.example.org</a>"),
            std::string::npos)
      << html;
  EXPECT_NE(html.find("<div class=\"x\"><b>kept</b></div>"), std::string::npos) << html;
}

TEST(MarkdownToHTML, ProblemsAtTheirLinesLeaveTheRestAsItWas) {
  Folder folder;
  Problems problems;
  const std::string html = Render(
      "Text\n[gone](b.pdf) and [up](../other/a.pdf)\n\n![outside](https://a.example/p.png)\n\n"
      "[![inner](img/p.jpg)](a.pdf)\n",
      folder, problems);
  // The third problem is not in the resolver's words: an image with a scheme is refused before the
  // resolver is asked.
  EXPECT_EQ(problems.text(),
            "pages/page/index.en.md:11: no b.pdf\n"
            "pages/page/index.en.md:11: no ../other/a.pdf\n"
            "pages/page/index.en.md:13: image \"https://a.example/p.png\": an image must be a "
            "picture of the page's folder, so that it can be made in the sizes the page shows "
            "it at\n");
  EXPECT_NE(html.find("<a href=\"b.pdf\">gone</a>"), std::string::npos);
  // An image inside a link: both are resolved, each on its own.
  EXPECT_NE(html.find("<a href=\"/page/a.pdf\">[image img/p.jpg|inner|]</a>"), std::string::npos)
      << html;
}

TEST(MarkdownToHTML, FencedCodeInAKnownLanguageIsHighlighted) {
  Folder folder;
  Problems problems;
  const std::string html = Render(
      "```cpp title=x\nreturn a<b;\n```\n\n~~~ nosuchlanguage\nreturn a<b;\n~~~\n\n```\nreturn "
      "a<b;\n```\n\n    return a<b;\n\n`return` inline\n",
      folder, problems);
  EXPECT_EQ(problems.text(), "");
  // The ending shared by the three blocks without highlighting: unknown language, no language, and
  // indented.
  const std::string plain = "return a&lt;b;\n</code></pre>\n";
  EXPECT_EQ(html,
            "<pre><code class=\"language-cpp\"><span class=\"hl-keyword\">return</span> "
            "a&lt;b;\n</code></pre>\n"
            "<pre><code class=\"language-nosuchlanguage\">" +
                plain + "<pre><code>" + plain + "<pre><code>" + plain +
                "<p><code>return</code> inline</p>\n");
}

TEST(IsRelative, TargetsWithoutSchemeOrRoot) {
  for (const char* rel : {"a.pdf", "img/a.jpg", "./a", "../a", "a/b:c"})
    EXPECT_TRUE(IsRelative(rel)) << rel;
  // A colon makes a scheme only before the first slash: "a:b/c" has one, "a/b:c" above does not.
  for (const char* abs :
       {"", "/a", "#x", "?q", "https://a", "mailto:me@a.example", "//host/a", "a:b/c"})
    EXPECT_FALSE(IsRelative(abs)) << abs;
}

}  // namespace
}  // namespace sitebuild
