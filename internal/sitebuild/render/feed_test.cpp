/*
 * Renders a small site held in memory and compares the Atom feed that comes out with the expected
 * text. FedSite builds the site, and FeedOf renders all of it and picks the row at kFeedPath out
 * of the table, so the tests reach the feed through RenderSite, as a site does. Each test builds
 * its own site and may change it freely.
 */
#include "internal/sitebuild/render/feed.h"

#include <gtest/gtest.h>

#include "internal/sitebuild/read/site.h"
#include "internal/sitebuild/render/answers.h"
#include "internal/sitebuild/testing/service.h"

namespace sitebuild {
namespace {

// The pages stand in uid order with the older date first, so a feed that skipped the sorting would
// show. Only "en" has pages, which leaves "de" without a feed, and the ampersands and angle
// brackets in the names must come out escaped.
Site FedSite() {
  Site site;
  site.config.name = "S & co";
  site.config.base_url = "https://s.example";
  site.config.author = "Anna <Berg>";
  site.config.home["en"] = {"Notes", "What grows"};
  site.languages = {"de", "en"};
  auto page = [](std::string uid, std::string title, std::optional<Date> date,
                 std::optional<Date> updated, std::string description, std::string body) {
    Site::PageFolder p;
    p.uid = uid;
    Site::Translation t;
    t.lang = "en";
    t.title = title;
    t.description = description;
    t.body = body;
    t.date = date;
    t.updated = updated;
    p.translations = {t};
    return p;
  };
  site.pages = {
      page("a", "Older", Date{2026, 11, 2}, std::nullopt, "", "<p>A</p>"),
      page("b", "Beans & peas", Date{2026, 12, 21}, Date{2027, 1, 3}, "When to sow",
           "<p><a href=\"/en/a\">a</a> <img src=\"/b/p.jpg\"></p>\n<h2 id=\"x\">X <a "
           "href=\"#x\">#</a></h2>"),
      page("c", "Undated", std::nullopt, std::nullopt, "", "<p>C</p>"),
  };
  return site;
}

// The feed of `lang` as the site's table has it; "" without one.
std::string FeedOf(const Site& site, std::string_view lang) {
  Problems problems;
  const Table table = RenderSite(site, testing::Service(), problems);
  // EXPECT and not ASSERT: a fatal assertion needs a function that returns void.
  EXPECT_EQ(problems.text(), "");
  const Table::Row* row = table.find(lang, kFeedPath);
  // No row is a valid outcome here, so the content type is checked only where there is one.
  if (!row) return {};
  EXPECT_EQ(row->type, "application/atom+xml");
  return row->page;
}

TEST(Feed, TheDatedPagesOfALanguageNewestFirst) {
  const Site site = FedSite();
  EXPECT_TRUE(HasFeed(site, "en"));
  EXPECT_FALSE(HasFeed(site, "de"));
  EXPECT_EQ(FeedOf(site, "de"), "");
  // The feed's own update is page b's, 2027-01-03, the latest of all. Page a has no update, so its
  // date of 2026-11-02 stands in both elements, and its empty description gives no summary. Links
  // in the content become absolute, since a reader shows it away from the site: "/en/a" gets the
  // base URL, and "#x" the address of page b as well.
  EXPECT_EQ(
      FeedOf(site, "en"),
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
      "<feed xmlns=\"http://www.w3.org/2005/Atom\" xml:lang=\"en\">\n"
      "  <title>Notes</title>\n"
      "  <subtitle>What grows</subtitle>\n"
      "  <link rel=\"alternate\" type=\"text/html\" href=\"https://s.example/en/\"/>\n"
      "  <link rel=\"self\" type=\"application/atom+xml\" "
      "href=\"https://s.example/en/feed.xml\"/>\n"
      "  <id>https://s.example/en/feed.xml</id>\n"
      "  <updated>2027-01-03T00:00:00Z</updated>\n"
      "  <author>\n    <name>Anna &lt;Berg&gt;</name>\n  </author>\n"
      "  <entry>\n"
      "    <title>Beans &amp; peas</title>\n"
      "    <link rel=\"alternate\" type=\"text/html\" href=\"https://s.example/en/b\"/>\n"
      "    <id>https://s.example/en/b</id>\n"
      "    <published>2026-12-21T00:00:00Z</published>\n"
      "    <updated>2027-01-03T00:00:00Z</updated>\n"
      "    <summary>When to sow</summary>\n"
      "    <content type=\"html\">&lt;p&gt;&lt;a "
      "href=&#34;https://s.example/en/a&#34;&gt;a&lt;/a&gt; "
      "&lt;img src=&#34;https://s.example/b/p.jpg&#34;&gt;&lt;/p&gt;\n&lt;h2 id=&#34;x&#34;&gt;X "
      "&lt;a href=&#34;https://s.example/en/b#x&#34;&gt;#&lt;/a&gt;&lt;/h2&gt;</content>\n"
      "  </entry>\n"
      "  <entry>\n"
      "    <title>Older</title>\n"
      "    <link rel=\"alternate\" type=\"text/html\" href=\"https://s.example/en/a\"/>\n"
      "    <id>https://s.example/en/a</id>\n"
      "    <published>2026-11-02T00:00:00Z</published>\n"
      "    <updated>2026-11-02T00:00:00Z</updated>\n"
      "    <content type=\"html\">&lt;p&gt;A&lt;/p&gt;</content>\n"
      "  </entry>\n"
      "</feed>\n");
}

// Without a home title of its own the feed is titled with the site's name.
TEST(Feed, TitledWithTheSitesNameWithoutAHomeTitle) {
  Site site = FedSite();
  // Takes away the title and the description of the home page together.
  site.config.home.clear();
  const std::string feed = FeedOf(site, "en");
  // The link must follow the title directly, which leaves no room for a subtitle between them.
  EXPECT_NE(feed.find("<title>S &amp; co</title>\n  <link"), std::string::npos) << feed;
  EXPECT_EQ(feed.find("<subtitle>"), std::string::npos);
}

}  // namespace
}  // namespace sitebuild
