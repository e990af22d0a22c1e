/*
 * Tests the way from a site folder on disk to what is served from it. SiteTest writes the same
 * small site before each test, and its Read runs ReadSite and then CheckSite; a test may overwrite
 * files first, then looks at the Site, the problems, the rendered table or the bundle of files.
 * The SiteNames tests write sites of their own and call ReadSite alone, and the Sitemap test fills
 * a Site by hand. An empty problems.text() means that nothing was reported.
 */
#include "internal/sitebuild/read/site.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "internal/sitebuild/check/site_checks.h"
#include "internal/sitebuild/read/tree_files.h"
#include "internal/sitebuild/render/answers.h"
#include "internal/sitebuild/render/listing.h"
#include "internal/sitebuild/render/sitemap.h"
#include "internal/sitebuild/testing/service.h"
#include "internal/sitebuild/testing/temp_site.h"

namespace sitebuild {
namespace {

namespace fs = std::filesystem;

// Binary, so that bytes are compared as they lie on disk. A file that cannot be opened gives "",
// so compare with text that is not empty.
std::string Contents(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// A site of two pages, a draft and a static file, over built-in assets of
// two files.
class SiteTest : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture for each test, so a test can overwrite these files without
  // touching the others.
  SiteTest() {
    site_.write("site.yaml", "name: S\nbase_url: https://s.example\n");
    site_.write("pages/about/index.de.md",
                "---\ntitle: Über\nweight: 2\n---\nSiehe [Plan](plan.pdf).\n");
    site_.write("pages/about/index.en.md",
                "---\ntitle: About\nweight: 2\ncover: c.jpg\n---\n![Plan](img/p.png)\n");
    // 800 pixels wide, which gives variants of 480 and 800; the picture below is 200 wide and gets
    // one, at its own width.
    site_.picture("pages/about/c.jpg", 800, 400);
    site_.picture("pages/about/img/p.png", 200, 100);
    site_.write("pages/about/plan.pdf", "%PDF");
    // The leading "." must keep this file out of about.files and the bundle.
    site_.write("pages/about/.notes", "hidden");
    site_.write("pages/blog/index.en.md", "---\ntitle: Blog\nweight: 1\n---\n");
    site_.write("pages/draft/index.de.md", "---\ntitle: Später\ndraft: true\n---\n");
    // Forbids what the generated robots.txt allows, so the contents tell which of the two is
    // served.
    site_.write("static/robots.txt", "User-agent: *\nDisallow: /\n");
    site_.write("static/files/a.txt", "a");
  }

  Site Read(Problems& problems) { return Read(problems, pictures_, 1); }
  Site Read(Problems& problems, Pictures& pictures, unsigned threads) {
    // robots.txt is also in static/: a static file may take a built-in asset's place without a
    // problem.
    const std::vector<std::string> builtin = {"css/output.css", "robots.txt"};
    Site site = ReadSite(site_.path(), builtin, testing::Service(), pictures, problems, threads);
    // Adds to the same problems, so an empty text speaks for the checks after reading too.
    CheckSite(site, problems);
    return site;
  }

  // Declared before pictures_, whose initializer needs the path of out_. Members are destroyed in
  // reverse, so pictures_ goes before its folder.
  testing::TempDir site_, out_;
  Pictures pictures_{out_.path() / "pictures"};
};

TEST_F(SiteTest, ReadsThePagesTheirFilesAndTheirPictures) {
  Problems problems;
  const Site site = Read(problems);
  ASSERT_EQ(problems.text(), "");
  EXPECT_EQ(site.languages, (std::vector<std::string>{"de", "en"}));
  // An ASSERT, since the lines below index into the pages and must not run on a shorter list.
  ASSERT_EQ(site.pages.size(), 2u);  // the draft is left out
  const Site::PageFolder& about = site.pages[0];
  EXPECT_EQ(about.uid, "about");
  EXPECT_EQ(about.files, (std::vector<std::string>{"c.jpg", "img/p.png", "plan.pdf"}));
  // Each width comes in the picture's own format and in WebP, and the list is sorted across both
  // pictures.
  EXPECT_EQ(about.made,
            (std::vector<std::string>{"c-480w.jpg", "c-480w.webp", "c-800w.jpg", "c-800w.webp",
                                      "img/p-200w.png", "img/p-200w.webp"}));
  ASSERT_EQ(about.translations.size(), 2u);
  EXPECT_EQ(about.translations[0].lang, "de");
  // The relative link becomes an address without a language: both translations share the folder's
  // files.
  EXPECT_EQ(about.translations[0].body, "<p>Siehe <a href=\"/about/plan.pdf\">Plan</a>.</p>\n");
  // The cover belongs to a translation: c.jpg is named in the English front matter alone.
  EXPECT_FALSE(about.translations[0].cover);
  ASSERT_TRUE(about.translations[1].cover);
  EXPECT_EQ(about.translations[1].cover->largest().name, "c-800w.jpg");
  EXPECT_NE(about.translations[1].body.find(R"(<img src="/about/img/p-200w.png")"),
            std::string::npos);
  // Pages stand by uid here, though blog has the lower weight; weights count in the rendered list.
  EXPECT_EQ(site.pages[1].uid, "blog");
  EXPECT_EQ(site.static_files, (std::vector<std::string>{"files/a.txt", "robots.txt"}));
}

// The draft counts for no page of tiles: one page of German tiles beside
// two of English.
TEST_F(SiteTest, PagesOfTilesCountNoDraft) {
  // One tile a page: About and Blog make two English pages and About one German page. The German
  // draft would make a second if it counted.
  site_.write("site.yaml", "name: S\nbase_url: https://s.example\nhome: {per_page: 1}\n");
  Problems problems;
  const Site site = Read(problems);
  ASSERT_EQ(problems.text(), "");
  EXPECT_EQ(site.config.per_page, 1);
  EXPECT_EQ(TilePages(site, "en"), 2);
  EXPECT_EQ(TilePages(site, "de"), 1);
  const Table table = RenderSite(site, testing::Service(), problems);
  // Asks the rendered table too, so that the count and the pages really made agree.
  EXPECT_FALSE(table.find("de", "/page/2"));
  EXPECT_TRUE(table.find("en", "/page/2"));
  EXPECT_FALSE(table.find("en", "/page/3"));
}

TEST_F(SiteTest, TheBundleHoldsTheSitesFiles) {
  Problems problems;
  const Site site = Read(problems);
  ASSERT_EQ(problems.text(), "");
  // Makes the pictures that reading has asked for, on two threads, and adds to the same problems,
  // hence the second check.
  pictures_.make(2, problems);
  ASSERT_EQ(problems.text(), "");
  pictures_.finish();
  const auto files = SiteFiles(site, pictures_);
  std::vector<std::string> paths;
  for (const auto& [path, f] : files) paths.push_back(path);
  // Files of a page stand below its uid and those of static/ at the root. The page files, .notes,
  // site.yaml and the draft's folder must not appear.
  EXPECT_EQ(paths,
            (std::vector<std::string>{"about/c-480w.jpg", "about/c-480w.webp", "about/c-800w.jpg",
                                      "about/c-800w.webp", "about/c.jpg", "about/img/p-200w.png",
                                      "about/img/p-200w.webp", "about/img/p.png", "about/plan.pdf",
                                      "files/a.txt", "robots.txt"}));
  // The site's own robots.txt takes the place of the one made for it,
  // which names the sitemap.
  EXPECT_EQ(Contents(files.at("robots.txt").source), "User-agent: *\nDisallow: /\n");
  const Table table = RenderSite(site, testing::Service(), problems);
  // The site's own file answers this address from the bundle, so the table must have no row for
  // it.
  EXPECT_FALSE(table.find("", "/robots.txt"));
  ASSERT_TRUE(table.find("", "/sitemap.xml"));
  EXPECT_EQ(table.find("", "/sitemap.xml")->type, "application/xml");
  EXPECT_EQ(Contents(files.at("about/plan.pdf").source), "%PDF");
  // A variant's source lies in the folder of `pictures_`, not in the site's.
  EXPECT_EQ(files.at("about/c-800w.jpg").source, pictures_.file("about", "c-800w.jpg"));

  // Blog (weight 1) before About (weight 2) on the English home page.
  const std::string& home_en = table.find("en", "/")->page;
  // The tiles' order is read from where their links stand in the page. By uid About would come
  // first, so this shows that the weight decides.
  EXPECT_LT(home_en.find(R"(href="/en/blog")"), home_en.find(R"(href="/en/about")")) << home_en;
}

// Pages read on several threads: the same site, the same answers and the
// same problems as on one, with pictures, code, the extensions' markup and
// broken pages among them.
TEST_F(SiteTest, ManyThreadsReadWhatOneReads) {
  std::string text;  // long, for the threads to meet in the Markdown
  for (int line = 0; line < 40; ++line)
    text +=
        "~~Alt~~ *neu* [Über](/de/about), https://example.org\n\n| a | b |\n|---|---|\n| 1 | 2 "
        "|\n\n";
  for (int i = 0; i < 24; ++i) {
    // The folders sort as text, p10 before p2, so the order of reading differs from that of
    // writing.
    const std::string dir = "pages/p" + std::to_string(i) + "/";
    site_.write(dir + "index.de.md", "---\ntitle: Seite " + std::to_string(i) +
                                         "\ncover: c.png\n---\n## Code\n\n```cpp\nint x = " +
                                         std::to_string(i) + ";\n```\n\n" + text);
    // Widths run from 300 to 323, so each page has variant names of its own and a mix-up between
    // pages would show in `made`.
    site_.picture(dir + "c.png", 300 + i, 200);
    // Pages 0, 5, 10, 15 and 20 get an English file whose front matter has an unclosed bracket.
    // Their German files are sound, so the pages themselves stay.
    if (i % 5 == 0) site_.write(dir + "index.en.md", "---\ntitle: [broken\n---\n");
  }
  Problems one_problems, many_problems;
  // A folder for each run, so that the second finds none of the first's pictures in place.
  Pictures one_pictures(out_.path() / "one"), many_pictures(out_.path() / "many");
  const Site one = Read(one_problems, one_pictures, 1);
  const Site many = Read(many_problems, many_pictures, 8);
  // Without this, two empty texts would count as equal and prove nothing about the order of
  // problems.
  ASSERT_NE(one_problems.text(), "");  // the broken English pages
  EXPECT_EQ(many_problems.text(), one_problems.text());
  // The loop indexes both lists by the length of one, so unequal lengths must stop the test here.
  ASSERT_EQ(many.pages.size(), one.pages.size());
  for (std::size_t i = 0; i < one.pages.size(); ++i) {
    EXPECT_EQ(many.pages[i].uid, one.pages[i].uid);
    EXPECT_EQ(many.pages[i].made, one.pages[i].made);
  }
  const Table a = RenderSite(one, testing::Service(), one_problems),
              b = RenderSite(many, testing::Service(), many_problems);
  // Rows are compared by position, so their order must match as well as their contents.
  ASSERT_EQ(b.rows().size(), a.rows().size());
  for (std::size_t i = 0; i < a.rows().size(); ++i) {
    EXPECT_EQ(b.rows()[i].path, a.rows()[i].path);
    EXPECT_EQ(b.rows()[i].page, a.rows()[i].page);
    EXPECT_EQ(b.rows()[i].fragment, a.rows()[i].fragment);
  }
}

TEST_F(SiteTest, AliasesLeadToThePageInTheirFilesLanguage) {
  // One alias in plain form and one percent-encoded: "%20" is to arrive in the table as a space.
  site_.write("pages/blog/index.en.md",
              "---\ntitle: Blog\naliases: [/blog.html, \"/2019/my%20post/\"]\n---\n");
  // Replaces the fixture's German page; the alias stands in that file alone, so it must lead to
  // /de/about and not to the English page.
  site_.write("pages/about/index.de.md", "---\ntitle: Über\naliases:\n  - /ueber-mich\n---\n");
  // A draft's aliases are left out with it.
  site_.write("pages/draft/index.de.md",
              "---\ntitle: Später\ndraft: true\naliases: /blog.html\n---\n");
  // The draft asks for /blog.html, which blog has as well; an empty text shows that the two do not
  // clash.
  Problems problems;
  const Site site = Read(problems);
  ASSERT_EQ(problems.text(), "");
  const Table table = RenderSite(site, testing::Service(), problems);
  std::vector<std::pair<std::string, std::string>> aliases;
  // Rows with a target are the redirects. They are sorted below, so the test does not hang on the
  // table's order.
  for (const Table::Row& row : table.rows())
    if (!row.target.empty()) aliases.emplace_back(row.path, row.target);
  std::sort(aliases.begin(), aliases.end());
  EXPECT_EQ(aliases,
            (std::vector<std::pair<std::string, std::string>>{{"/2019/my post/", "/en/blog"},
                                                              {"/blog.html", "/en/blog"},
                                                              {"/ueber-mich", "/de/about"}}));
}

TEST_F(SiteTest, TheStylesheetIsTheBuiltInOneWithTheColoursOfCode) {
  Problems problems;
  // Not const, since a static file is added to it further down.
  Site site = Read(problems);
  ASSERT_EQ(problems.text(), "");
  // The table is a temporary that ends with this statement, so the stylesheet is copied out of it.
  const std::string css =
      RenderSite(site, testing::Service(), problems).find("", "/css/output.css")->page;
  EXPECT_TRUE(css.starts_with("/*! tailwindcss v4.")) << css.substr(0, 80);
  EXPECT_NE(css.find(".prose"), std::string::npos);
  for (const char* cls : {".hl-keyword{", ".hl-string{", ".hl-comment{", ".hl-number{"})
    EXPECT_NE(css.find(cls), std::string::npos) << cls;
  // One of static/ takes its place.
  site.static_files.push_back("css/output.css");
  // The file is written and also listed by hand above, because the site is not read a second time.
  site_.write("static/css/output.css", "body{}");
  // The address must leave the table and turn up in the bundle, so that it has one source.
  EXPECT_FALSE(RenderSite(site, testing::Service(), problems).find("", "/css/output.css"));
  EXPECT_EQ(Contents(SiteFiles(site, pictures_).at("css/output.css").source), "body{}");
}

// A page's files may have any name a request can carry: they are served at
// their names percent-encoded, and the Markdown names them raw or encoded.
TEST(SiteNames, FilesOfAnyServableNameAtTheirEncodedAddresses) {
  testing::TempDir site, out;
  site.write("site.yaml", "name: S\nbase_url: https://s.example\n");
  site.picture("pages/p/Bäume im Wald.jpg", 600, 300);
  // Each file holds its own name. "x%41.txt" is the hard one: decoded it would be xA.txt, which is
  // not in the folder.
  for (const char* name : {"say \"hi\".txt", "back\\slash.txt", "100%.txt", "x%41.txt", "C#.txt"})
    site.write(std::string("pages/p/") + name, name);
  // Links d and e name one file, raw and encoded, as do f and g and also h and i. The "#top" of g
  // and the "?x=1" of i are no part of the name and must survive.
  site.write("pages/p/index.en.md",
             "---\ntitle: P\ncover: Bäume im Wald.jpg\n---\n"
             "[a](<say \"hi\".txt>) [b](<back\\slash.txt>) [c](100%.txt) [d](x%41.txt) "
             "[e](x%2541.txt) [f](<C#.txt>) [g](C%23.txt#top) [h](<Bäume im Wald.jpg>) "
             "[i](B%C3%A4ume%20im%20Wald.jpg?x=1)\n");
  Problems problems;
  Pictures pictures(out.path() / "pictures");
  const Site read = ReadSite(site.path(), {}, testing::Service(), pictures, problems);
  ASSERT_EQ(problems.text(), "");
  ASSERT_EQ(read.pages.size(), 1u);
  const Site::Translation& t = read.pages[0].translations[0];
  // The "%" of x%41.txt has to become "%25": a request for /p/x%41.txt would be decoded to xA.txt.
  EXPECT_EQ(t.body,
            "<p><a href=\"/p/say%20%22hi%22.txt\">a</a> <a href=\"/p/back%5Cslash.txt\">b</a> "
            "<a href=\"/p/100%25.txt\">c</a> <a href=\"/p/x%2541.txt\">d</a> "
            "<a href=\"/p/x%2541.txt\">e</a> <a href=\"/p/C%23.txt\">f</a> "
            "<a href=\"/p/C%23.txt#top\">g</a> <a href=\"/p/B%C3%A4ume%20im%20Wald.jpg\">h</a> "
            "<a href=\"/p/B%C3%A4ume%20im%20Wald.jpg?x=1\">i</a></p>\n");
  ASSERT_TRUE(t.cover);
  EXPECT_EQ(t.cover->largest().name, "Bäume im Wald-600w.jpg");
  pictures.make(1, problems);
  ASSERT_EQ(problems.text(), "");
  pictures.finish();
  const auto files = SiteFiles(read, pictures);
  // The bundle's paths are the raw names, unlike the encoded addresses in the HTML.
  for (const char* path : {"p/say \"hi\".txt", "p/back\\slash.txt", "p/Bäume im Wald-480w.webp"})
    EXPECT_TRUE(files.contains(path)) << path;
}

TEST(SiteNames, NamesThatCannotBeServedAreProblemsOfTheirFiles) {
  testing::TempDir site, out;
  site.write("site.yaml", "name: S\nbase_url: https://s.example\n");
  site.write("pages/p/index.en.md", "---\ntitle: P\n---\n");
  site.write("pages/p/tab\there.txt", "x");
  // Once decoded, this name would read as the file b.txt in a folder "a".
  site.write("pages/p/a%2Fb.txt", "x");
  // Here the escape is in lower case and in a folder's name; the problem is still told of the file
  // within.
  site.write("pages/p/sub%2f/c.txt", "x");
  // The escape ends before the dot, which is no hex digit, so this is the one character DEL.
  site.write("static/del\x7f.txt", "x");
  Problems problems;
  Pictures pictures(out.path() / "pictures");
  // The site itself is dropped, as just the problems matter here.
  ReadSite(site.path(), {}, testing::Service(), pictures, problems);
  // ReadSite looks at static/ before the pages, yet pages/ comes first in this text: it does not
  // follow the order in which problems were added.
  EXPECT_EQ(problems.text(),
            "pages/p/a%2Fb.txt: a name holding \"%2F\" cannot be served: it is \"/\" once "
            "decoded\n"
            "pages/p/sub%2f/c.txt: a name holding \"%2F\" cannot be served: it is \"/\" once "
            "decoded\n"
            "pages/p/tab\there.txt: a name holding a control character cannot be served\n"
            "static/del\x7f.txt: a name holding a control character cannot be served\n");
}

TEST(Sitemap, EveryPageInEachOfItsLanguagesWithItsAlternates) {
  Site site;
  site.config.base_url = "https://s.example";
  site.languages = {"de", "en"};
  site.pages.resize(1);
  // No folder could bring this uid, as "&" is not allowed in one. Set by hand, it shows that
  // addresses are escaped for XML.
  site.pages[0].uid = "a&b";
  site.pages[0].translations.resize(1);
  site.pages[0].translations[0].lang = "en";
  Problems problems;
  // The home pages exist in both languages and name each other as alternates. The page has English
  // alone, so it gets one entry with itself as the alternate.
  EXPECT_EQ(
      RenderSite(site, testing::Service(), problems).find("", "/sitemap.xml")->page,
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<urlset xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\" "
      "xmlns:xhtml=\"http://www.w3.org/1999/xhtml\">\n"
      "  <url>\n    <loc>https://s.example/de/</loc>\n"
      "    <xhtml:link rel=\"alternate\" hreflang=\"de\" href=\"https://s.example/de/\"/>\n"
      "    <xhtml:link rel=\"alternate\" hreflang=\"en\" href=\"https://s.example/en/\"/>\n"
      "  </url>\n"
      "  <url>\n    <loc>https://s.example/en/</loc>\n"
      "    <xhtml:link rel=\"alternate\" hreflang=\"de\" href=\"https://s.example/de/\"/>\n"
      "    <xhtml:link rel=\"alternate\" hreflang=\"en\" href=\"https://s.example/en/\"/>\n"
      "  </url>\n"
      "  <url>\n    <loc>https://s.example/en/a&amp;b</loc>\n"
      "    <xhtml:link rel=\"alternate\" hreflang=\"en\" href=\"https://s.example/en/a&amp;b\"/>\n"
      "  </url>\n</urlset>\n");
  // The sitemap's address must be absolute, built from base_url.
  EXPECT_EQ(Robots(site), "User-agent: *\nAllow: /\n\nSitemap: https://s.example/sitemap.xml\n");
}

}  // namespace
}  // namespace sitebuild
