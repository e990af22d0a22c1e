#include "internal/sitebuild/markdown/markdown.h"

#include <gtest/gtest.h>

#include <vector>

#include "internal/sitebuild/markdown/heading_ids.h"
#include "internal/sitebuild/markdown/html_text.h"

namespace sitebuild {
namespace {

// Knows the files a.pdf and img/p.jpg; an image becomes [image path|alt|title].
struct Folder {
  std::vector<Reference> seen;
  Resolved operator()(const Reference& ref) {
    seen.push_back(ref);
    if (ref.path != "a.pdf" && ref.path != "img/p.jpg") return {.problem = "no " + ref.target};
    if (ref.image) return {.html = "[image " + ref.path + "|" + ref.alt + "|" + ref.title + "]"};
    return {.target = "/page/" + ref.path + ref.suffix};
  }
};

std::string Render(std::string_view md, Folder& folder, Problems& problems,
                   Outline* outline = nullptr) {
  return MarkdownToHTML(md, std::ref(folder), "pages/page/index.en.md", 10, problems, outline);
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
  ASSERT_EQ(folder.seen.size(), 3u);  // only the relative ones
  EXPECT_EQ(folder.seen[0].line, 10);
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
  EXPECT_EQ(problems.text(),
            "pages/page/index.en.md:11: no b.pdf\n"
            "pages/page/index.en.md:11: no ../other/a.pdf\n"
            "pages/page/index.en.md:13: image \"https://a.example/p.png\": an image must be a "
            "picture of the page's folder, so that it can be made in the sizes the page shows "
            "it at\n");
  EXPECT_NE(html.find("<a href=\"b.pdf\">gone</a>"), std::string::npos);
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
  const std::string plain = "return a&lt;b;\n</code></pre>\n";
  EXPECT_EQ(html,
            "<pre><code class=\"language-cpp\"><span class=\"hl-keyword\">return</span> "
            "a&lt;b;\n</code></pre>\n"
            "<pre><code class=\"language-nosuchlanguage\">" +
                plain + "<pre><code>" + plain + "<pre><code>" + plain +
                "<p><code>return</code> inline</p>\n");
}

TEST(MarkdownToHTML, HeadingsTwoToFourGetIdsAndALinkToThemselves) {
  Folder folder;
  Problems problems;
  Outline outline{.anchor_label = "Link to \"this\""};
  const std::string html = Render(
      "# Title\n\n## Über den *Fluss*!\n\n### Über den Fluss\n\n#### a_b - [c](/en/x)\n\n"
      "##### Deep\n\n## Languages\n\n## ???\n",
      folder, problems, &outline);
  EXPECT_EQ(problems.text(), "");
  const std::string link = R"( <a href="#)";
  const std::string label = R"(" aria-label="Link to &#34;this&#34;">#</a>)";
  EXPECT_EQ(html,
            "<h1>Title</h1>\n"
            R"(<h2 id="über-den-fluss" style="scroll-margin-top:3rem">Über den <em>Fluss</em>!)" +
                link + "über-den-fluss" + label + "</h2>\n" +
                R"(<h3 id="über-den-fluss-1" style="scroll-margin-top:3rem">Über den Fluss)" +
                link + "über-den-fluss-1" + label + "</h3>\n" +
                R"(<h4 id="a_b---c" style="scroll-margin-top:3rem">a_b - <a href="/en/x">c</a>)" +
                link + "a_b---c" + label + "</h4>\n" + "<h5>Deep</h5>\n" +
                R"(<h2 id="languages-1" style="scroll-margin-top:3rem">Languages)" + link +
                "languages-1" + label + "</h2>\n" +
                R"(<h2 id="section" style="scroll-margin-top:3rem">???)" + link + "section" +
                label + "</h2>\n");
  EXPECT_EQ(outline.ids, (std::vector<std::string>{"über-den-fluss", "über-den-fluss-1", "a_b---c",
                                                   "languages-1", "section"}));
}

TEST(MarkdownToHTML, TheOutlineHoldsLinksToTheSiteWithTheirLines) {
  Folder folder;
  Problems problems;
  Outline outline;
  Render(
      "[a](/en/river#banks) [b](a.pdf) [c](https://x.example/)\n\n[d](#here)\n"
      "[e](/garden/plan.pdf) [f](//host/x) ![g](img/p.jpg)\n",
      folder, problems, &outline);
  EXPECT_EQ(problems.text(), "");
  ASSERT_EQ(outline.links.size(), 3u);
  EXPECT_EQ(outline.links[0].target, "/en/river#banks");
  EXPECT_EQ(outline.links[0].line, 10);
  EXPECT_EQ(outline.links[1].target, "#here");
  EXPECT_EQ(outline.links[1].line, 12);
  EXPECT_EQ(outline.links[2].target, "/garden/plan.pdf");
  EXPECT_EQ(outline.links[2].line, 13);
}

// What the search reads of a text: its headings and code blocks apart from
// the rest, raw HTML by what it shows, and no two words of two blocks, of
// two cells or of an element and its neighbour run together.
TEST(MarkdownToHTML, TheOutlineHoldsTheTextsTheSearchReads) {
  Folder folder;
  Problems problems;
  Outline outline;
  Render(
      "# Über *den* Fluss\n\nEin **fetter** Satz mit `Code`\nweiter.\n\n"
      "## Zweite\n\n```python\nimport csv\n```\n\n    eingerückt\n\n"
      "| a | b |\n|---|---|\n| Kies | Sand |\n\n- eins\n- zwei\n\n"
      "<aside><p>Pegel &amp; Stand</p><script>var x = 1;</script></aside>\n\n"
      "Text<br>danach ![Das Bild](img/p.jpg)\n",
      folder, problems, &outline);
  EXPECT_EQ(problems.text(), "");
  EXPECT_EQ(outline.headings, "Über den Fluss\nZweite\n");
  EXPECT_EQ(outline.code, "import csv\n\neingerückt\n\n");
  // Runs of spaces and line breaks are the stored text's to fold.
  std::string words;
  for (char c : outline.text) {
    const bool space = c == ' ' || c == '\n';
    if (space && (words.empty() || words.back() == ' ')) continue;
    words += space ? ' ' : c;
  }
  EXPECT_EQ(words,
            "Ein fetter Satz mit Code weiter. a b Kies Sand eins zwei Pegel & Stand Text "
            "danach Das Bild ");
}

TEST(AppendHtmlText, WhatTheMarkupShows) {
  const struct {
    const char* html;
    const char* text;
  } cases[] = {
      {"<p class=\"a>b\">x</p>", " x "},
      {"a<!-- b -->c", "a c"},
      {"&lt;&gt;&amp;&quot;&#39;&#x41;&#66;&auml;&nbsp;&unknown;", "<>&\"'ABä\u00A0&unknown;"},
      {"<style>p{}</style>x<SCRIPT>y</script>z", " x z"},
      {"a < b", "a < b"},
      {"&#0;&#xD800;", "\uFFFD\uFFFD"},
  };
  for (const auto& c : cases) {
    std::string out;
    AppendHtmlText(c.html, out);
    EXPECT_EQ(out, c.text) << c.html;
  }
}

TEST(Slug, LettersOfAnyScriptInLowerCase) {
  const struct {
    const char* text;
    const char* slug;
  } cases[] = {
      {"Über den Fluss", "über-den-fluss"},
      {"U\u0308ber", "über"},  // a combining diaeresis, composed
      {"Ἀρχή & Τέλος", "ἀρχή--τέλος"},
      {"日本語のテキスト", "日本語のテキスト"},
      {"C++ (2026): 3½ Ways", "c-2026-3½-ways"},
      {"snake_case-and-dash", "snake_case-and-dash"},
      {"ÇA VA?", "ça-va"},
  };
  for (const auto& c : cases) EXPECT_EQ(Slug(c.text), c.slug) << c.text;
}

TEST(FragmentId, DecodedAndComposed) {
  EXPECT_EQ(FragmentId("%C3%BCber-den-fluss"), "über-den-fluss");
  EXPECT_EQ(FragmentId("u\u0308ber"), "über");
  EXPECT_EQ(FragmentId("100%"), "100%");
}

TEST(IsRelative, TargetsWithoutSchemeOrRoot) {
  for (const char* rel : {"a.pdf", "img/a.jpg", "./a", "../a", "a/b:c"})
    EXPECT_TRUE(IsRelative(rel)) << rel;
  for (const char* abs :
       {"", "/a", "#x", "?q", "https://a", "mailto:me@a.example", "//host/a", "a:b/c"})
    EXPECT_FALSE(IsRelative(abs)) << abs;
}

}  // namespace
}  // namespace sitebuild
