/*
 * Checks how a site is read from folders on disk and written out as a tree, and what its sitemap
 * and robots.txt say. The fixture lays out a built-in tree and a site in temporary folders; its
 * tests read them with Read and, in the write test, pass the result on to WriteOutput. Problems
 * found while reading must be empty before anything else is compared. The sitemap test needs no
 * folders and fills in a Site by hand.
 */
#include "internal/sitebuild/site.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "internal/sitebuild/output.h"
#include "internal/sitebuild/sitemap.h"
#include "internal/sitebuild/testing/temp_site.h"

namespace sitebuild {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened gives "", so a missing file shows up as a mismatch against the
// expected text.
std::string Contents(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// A site of two pages, a draft and a static file, over a built-in tree of
// two files.
class SiteTest : public ::testing::Test {
 protected:
  SiteTest() {
    builtin_.write("css/output.css", "body{}");
    builtin_.write("robots.txt", "User-agent: *\n");
    site_.write("site.yaml", "name: S\nbase_url: https://s.example\n");
    site_.write("pages/about/index.de.md",
                "---\ntitle: Über\nweight: 2\n---\nSiehe [Plan](plan.pdf).\n");
    // Only the English text has a cover and a picture, so the tests can tell what belongs to one
    // translation from what belongs to the whole page.
    site_.write("pages/about/index.en.md",
                "---\ntitle: About\nweight: 2\ncover: c.jpg\n---\n![Plan](img/p.png)\n");
    // The cover, 800 pixels wide, is expected at widths 480 and 800; the picture below, 200 wide,
    // only at 200. Each width comes in the source's format and as WebP.
    site_.picture("pages/about/c.jpg", 800, 400);
    site_.picture("pages/about/img/p.png", 200, 100);
    site_.write("pages/about/plan.pdf", "%PDF");
    // Must not turn up among the page's files.
    site_.write("pages/about/.notes", "hidden");
    site_.write("pages/blog/index.en.md", "---\ntitle: Blog\nweight: 1\n---\n");
    site_.write("pages/draft/index.de.md", "---\ntitle: Später\ndraft: true\n---\n");
    // Stands in both trees, with different text, to show which one wins.
    site_.write("static/robots.txt", "User-agent: *\nDisallow: /\n");
    site_.write("static/files/a.txt", "a");
  }

  Site Read(Problems& problems) {
    // The languages go in as en, de and are expected back as de, en.
    return ReadSite(site_.path(), builtin_.path(), {"en", "de"}, pictures_, problems);
  }

  // The order matters: `pictures_` is built from the path of `out_`, so it must be declared after
  // it, and it is destroyed before the folders are removed.
  testing::TempDir builtin_, site_, out_;
  Pictures pictures_{out_.path() / "pictures"};
};

TEST_F(SiteTest, ReadsThePagesTheirFilesAndTheirPictures) {
  Problems problems;
  const Site site = Read(problems);
  ASSERT_EQ(problems.text(), "");
  EXPECT_EQ(site.languages, (std::vector<std::string>{"de", "en"}));
  // An ASSERT, since the lines below index into the pages.
  ASSERT_EQ(site.pages.size(), 2u);  // the draft is left out
  // About comes before Blog here although Blog has the lower weight; the weight shows in the home
  // page's tiles instead.
  const Site::Page& about = site.pages[0];
  EXPECT_EQ(about.uid, "about");
  // Names are relative to the page's folder, and the index files are not among them.
  EXPECT_EQ(about.files, (std::vector<std::string>{"c.jpg", "img/p.png", "plan.pdf"}));
  EXPECT_EQ(about.made,
            (std::vector<std::string>{"c-480w.jpg", "c-480w.webp", "c-800w.jpg", "c-800w.webp",
                                      "img/p-200w.png", "img/p-200w.webp"}));
  ASSERT_EQ(about.translations.size(), 2u);
  EXPECT_EQ(about.translations[0].lang, "de");
  // The link written as plan.pdf becomes a path from the root without a language, as both
  // translations share the file.
  EXPECT_EQ(about.translations[0].body, "<p>Siehe <a href=\"/about/plan.pdf\">Plan</a>.</p>\n");
  // The German text names no cover, and the English one is not lent to it.
  EXPECT_FALSE(about.translations[0].cover);
  ASSERT_TRUE(about.translations[1].cover);
  EXPECT_EQ(about.translations[1].cover->largest().name, "c-800w.jpg");
  EXPECT_NE(about.translations[1].body.find(R"(<img src="/about/img/p-200w.png")"),
            std::string::npos);
  EXPECT_EQ(site.pages[1].uid, "blog");
  EXPECT_EQ(site.static_files, (std::vector<std::string>{"files/a.txt", "robots.txt"}));
}

TEST_F(SiteTest, WritesTheTreeOverTheBuiltInOne) {
  Problems problems;
  const Site site = Read(problems);
  ASSERT_EQ(problems.text(), "");
  pictures_.finish();
  std::string error;
  ASSERT_TRUE(WriteOutput(site, builtin_.path(), pictures_, out_.path(), error)) << error;
  // One line for each entry, "d" for a folder and "f" for a file, sorted by path. The comparison
  // is exact, so a file added to the fixture must be added here too.
  EXPECT_EQ(Contents(out_.path() / "tree.txt"),
            "d about\nf about/c-480w.jpg\nf about/c-480w.webp\nf about/c-800w.jpg\n"
            "f about/c-800w.webp\nf about/c.jpg\nd about/img\nf about/img/p-200w.png\n"
            "f about/img/p-200w.webp\nf about/img/p.png\nf about/plan.pdf\nd css\n"
            "f css/output.css\nd files\nf files/a.txt\nf robots.txt\nf sitemap.xml\n");
  // The site's own robots.txt replaces the built-in one, and no sitemap is named in it.
  EXPECT_EQ(Contents(out_.path() / "tree/robots.txt"), "User-agent: *\nDisallow: /\n");
  EXPECT_EQ(Contents(out_.path() / "tree/sitemap.xml"), Sitemap(site));
  EXPECT_EQ(Contents(out_.path() / "tree/about/plan.pdf"), "%PDF");
  // The path in .incbin stands in quotes inside a C++ string literal, hence the escaped quotes
  // searched for. In kTiles_en, translations are numbered across the pages: 0 is About in German,
  // 1 About in English, 2 Blog in English.
  const std::string data = Contents(out_.path() / "site_data.cpp");
  EXPECT_NE(data.find(".incbin \\\"" + (out_.path() / "site_text.bin").string() + "\\\""),
            std::string::npos);
  // Blog (weight 1) before About (weight 2) on the English home page.
  EXPECT_NE(data.find("kTiles_en[] = {&kTranslations[2], &kTranslations[1], };"), std::string::npos)
      << data;

  // A second run replaces the tree whole.
  fs::remove(site_.path() / "pages/about/plan.pdf");
  // The German text linked to the removed plan.pdf, so it is rewritten without the link.
  site_.write("pages/about/index.de.md", "---\ntitle: Über\n---\n");
  Problems again;
  const Site next = Read(again);
  ASSERT_EQ(again.text(), "");
  ASSERT_TRUE(WriteOutput(next, builtin_.path(), pictures_, out_.path(), error)) << error;
  EXPECT_FALSE(fs::exists(out_.path() / "tree/about/plan.pdf"));
  // No tree.next may stay behind beside the finished tree.
  EXPECT_FALSE(fs::exists(out_.path() / "tree.next"));
}

TEST(Sitemap, EveryPageInEachOfItsLanguagesWithItsAlternates) {
  Site site;
  site.config.base_url = "https://s.example";
  site.languages = {"de", "en"};
  site.pages.resize(1);
  // The ampersand must come out as &amp; in both <loc> and href.
  site.pages[0].uid = "a&b";
  // With English as its only translation, the page gets one entry and one alternate, while the
  // home page gets an entry for both site languages, each naming both.
  site.pages[0].translations.resize(1);
  site.pages[0].translations[0].lang = "en";
  EXPECT_EQ(
      Sitemap(site),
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
  EXPECT_EQ(Robots(site), "User-agent: *\nAllow: /\n\nSitemap: https://s.example/sitemap.xml\n");
}

}  // namespace
}  // namespace sitebuild
