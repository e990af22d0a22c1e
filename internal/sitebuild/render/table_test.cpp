/*
 * Tests the table by itself, the ids that ElementIds finds in a page, and what RenderSite does
 * when two things want one address. The first two tests work on rows and HTML written by hand. The
 * last two render the small site of TwoAliasesSite, whose two pages claim the same alias.
 */
#include "internal/sitebuild/render/table.h"

#include <gtest/gtest.h>

#include "internal/sitebuild/render/answers.h"
#include "internal/sitebuild/render/element_ids.h"
#include "internal/sitebuild/testing/service.h"

namespace sitebuild {
namespace {

TEST(Table, AnAddressIsOneRowsAndAFallbackAnswersBelowItsFolder) {
  Table table;
  // The origin serves as the name of each row, by which the cases below tell which one answered.
  ASSERT_TRUE(table.add({.lang = "de", .path = "/", .origin = "home"}));
  ASSERT_TRUE(table.add({.lang = "de", .path = "/garden", .shows = "garden", .origin = "garden"}));
  ASSERT_TRUE(table.add({.lang = "de", .path = "/*", .status = 404, .origin = "none"}));
  ASSERT_TRUE(table.add({.lang = "de", .path = "/page/*", .status = 404, .origin = "no tiles"}));
  ASSERT_TRUE(table.add({.lang = "de", .path = "/page/2", .origin = "tiles 2"}));
  // The same path as the garden's but outside the languages, so it is another address and no
  // clash.
  ASSERT_TRUE(
      table.add({.lang = "", .path = "/garden", .target = "/de/garden", .origin = "alias"}));
  // A clash: the address is taken, and the row there stays.
  EXPECT_FALSE(table.add({.lang = "de", .path = "/garden", .origin = "another"}));
  EXPECT_EQ(table.find("de", "/garden")->origin, "garden");
  EXPECT_EQ(table.rows().size(), 6u);

  const struct {
    const char *lang, *path, *origin;  // null: none answers
  } cases[] = {
      {"de", "/", "home"},          {"de", "/garden", "garden"},
      {"de", "/other", "none"},     {"de", "/page", "none"},
      {"de", "/page/2", "tiles 2"}, {"de", "/page/7", "no tiles"},
      {"de", "/page/", nullptr},  // an empty last segment is no fallback's
      {"de", "/page/7/x", nullptr}, {"de", "/garden/plan.pdf", nullptr},
      {"", "/garden", "alias"},     {"", "/other", nullptr},
      {"en", "/", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.lang) + " " + c.path);
    const Table::Row* row = table.answer(c.lang, c.path);
    // Compares names in place of pointers, so a failure prints which row answered.
    EXPECT_EQ(row ? row->origin : "(none)", c.origin ? c.origin : "(none)");
  }
  ASSERT_TRUE(table.showing("garden", "de"));
  EXPECT_EQ(Address(*table.showing("garden", "de")), "/de/garden");
  EXPECT_FALSE(table.showing("garden", "en"));
  EXPECT_EQ(Address(*table.find("", "/garden")), "/garden");
}

// An id counts whatever the case of the attribute's name and whatever its quotes, with its
// entities decoded. Those in a comment, in a script or in escaped code belong to no element, and
// an empty one is dropped. The id used twice comes out once, and "ü" sorts last because its UTF-8
// bytes lie above ASCII.
TEST(ElementIds, TheIdsABrowserFindsInThePage) {
  EXPECT_EQ(ElementIds(R"(<!doctype html><html><body><nav id="languages"></nav>)"
                       R"(<h2 id="über-den-fluss" style="x">Ü</h2><p ID='b&amp;c'>x</p>)"
                       R"(<div id=plain class="a"></div><a href="#x" id="">)"
                       R"(<!-- <p id="comment"> --><script>let s = '<p id="script">';</script>)"
                       R"(<pre><code>&lt;p id="code"&gt;</code></pre><img id="a&#39;b" alt=">">)"
                       R"(<h3 id="über-den-fluss">again</h3></body></html>)"),
            (std::vector<std::string>{"a'b", "b&c", "languages", "plain", "über-den-fluss"}));
}

Site TwoAliasesSite() {
  Site site;
  site.config.name = "S";
  site.config.base_url = "https://s.example";
  site.languages = {"de", "en"};
  for (const char* uid : {"a", "b"}) {
    Site::PageFolder page;
    page.uid = uid;
    Site::Translation t;
    t.lang = "de";
    t.title = uid;
    page.translations = {t};
    // Both pages claim the decoded path "/x". The last field is the same path as its author wrote
    // it, 78 being the hexadecimal code of "x", and the message is expected to quote that
    // spelling.
    page.aliases = {{"/x", "de", std::string("pages/") + uid + "/index.de.md", 3, "/%78"}};
    site.pages.push_back(page);
  }
  return site;
}

// Two rows of one address are a problem of the one added second, whatever
// makes them: here two aliases.
TEST(RenderSite, AnAddressTakenTwiceIsAProblem) {
  Problems problems;
  const Table table = RenderSite(TwoAliasesSite(), testing::Service(), problems);
  // The problem is placed at page b, whose alias comes second, and names the place of the first.
  EXPECT_EQ(problems.text(),
            "pages/b/index.de.md:3: alias \"/%78\" is taken by the alias at "
            "pages/a/index.de.md:3\n");
  ASSERT_TRUE(table.find("", "/x"));
  // The row of page a stays untouched by the clash and still redirects to it.
  EXPECT_EQ(table.find("", "/x")->target, "/de/a");
  EXPECT_EQ(table.find("", "/x")->status, 301);
}

// A file of static/ takes the place of a row of a content type.
TEST(RenderSite, AStaticFileTakesTheFilesRow) {
  Site site = TwoAliasesSite();
  // Without this the clash of the aliases would be reported, and the problems could not be empty
  // at the end.
  for (Site::PageFolder& page : site.pages) page.aliases.clear();
  Problems problems;
  // Shows first that the row exists without the static file, so that its absence below is the
  // file's doing.
  EXPECT_EQ(RenderSite(site, testing::Service(), problems).find("", "/robots.txt")->type,
            "text/plain; charset=utf-8");
  site.static_files = {"robots.txt"};
  const Table table = RenderSite(site, testing::Service(), problems);
  EXPECT_FALSE(table.find("", "/robots.txt"));
  // Only the row of the same name gives way; the other generated files stay.
  EXPECT_TRUE(table.find("", "/sitemap.xml"));
  // Covers both renderings, since they share one Problems: replacing a generated file is no clash.
  EXPECT_EQ(problems.text(), "");
}

}  // namespace
}  // namespace sitebuild
