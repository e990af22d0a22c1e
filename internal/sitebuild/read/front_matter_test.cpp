/*
 * Tests ReadPageText, ReadConfig and IsBaseURL on small inputs written out in the code. The page
 * tests pass their text in memory; the ReadConfig tests write a site.yaml into a temporary folder
 * and read it through SiteFolder. The problem tables compare the whole of problems.text() with an
 * exact string, so they fix the wording, the order and the line numbers of the messages, and a
 * change to a message or to a list of known keys has to be made here too.
 */
#include "internal/sitebuild/read/front_matter.h"

#include <gtest/gtest.h>

#include "internal/sitebuild/read/config.h"
#include "internal/sitebuild/testing/temp_site.h"

namespace sitebuild {
namespace {

TEST(ReadPageText, ReadsTheKeysAndFindsTheMarkdown) {
  Problems problems;
  // The first line ends in CRLF and the others in LF, so the opening fence is recognised only if
  // its "\r" is dropped.
  const std::string text =
      "---\r\ntitle: Über uns\ndescription: Wer wir sind\ncover: img/c.jpg\ncover_alt: Wir\n"
      "weight: -3\ndraft: yes\nsearch: false\n---\n# Hallo\n";
  // The Markdown is a view of the text, which must outlive it.
  const std::string with_bom = "\xEF\xBB\xBF" + text;
  auto page = ReadPageText(with_bom, "pages/a/index.de.md", problems);
  ASSERT_TRUE(page);
  EXPECT_EQ(problems.text(), "");
  EXPECT_EQ(page->meta.title, "Über uns");
  EXPECT_EQ(page->meta.description, "Wer wir sind");
  EXPECT_EQ(page->meta.cover, "img/c.jpg");
  EXPECT_EQ(page->meta.cover_line, 4);
  EXPECT_EQ(page->meta.cover_alt, "Wir");
  EXPECT_EQ(page->meta.weight, -3);
  EXPECT_TRUE(page->meta.draft);
  EXPECT_FALSE(page->meta.search);
  EXPECT_EQ(page->markdown, "# Hallo\n");
  EXPECT_EQ(page->markdown_line, 10);
  // Without the key, a page is searched.
  EXPECT_TRUE(ReadPageText("---\ntitle: x\n---\n", "f.md", problems)->meta.search);
}

TEST(ReadPageText, DatesAreDaysOfTheCalendarAndUpdatedFollowsDate) {
  // 2024 is a leap year and 2025 is not, so 29 February passes in one and fails in the other.
  // Equal days for date and updated are allowed; only an earlier updated is a problem.
  const struct {
    std::string keys;
    std::string problems;
    std::optional<Date> date, updated;
  } cases[] = {
      {"date: 2026-12-21\nupdated: 2027-01-03\n", "", Date{2026, 12, 21}, Date{2027, 1, 3}},
      {"date: 2024-02-29\nupdated: 2024-02-29\n", "", Date{2024, 2, 29}, Date{2024, 2, 29}},
      {"date: \"2026-12-21\"\n", "", Date{2026, 12, 21}, std::nullopt},
      {"date: 2026-2-1\n",
       "f.md:3: \"date\" must be a day written YYYY-MM-DD, such as 2026-12-21\n", std::nullopt,
       std::nullopt},
      {"date: 2026-12-21T10:00:00Z\n",
       "f.md:3: \"date\" must be a day written YYYY-MM-DD, such as 2026-12-21\n", std::nullopt,
       std::nullopt},
      {"date: 21.12.2026\n",
       "f.md:3: \"date\" must be a day written YYYY-MM-DD, such as 2026-12-21\n", std::nullopt,
       std::nullopt},
      {"date: 2025-02-29\n", "f.md:3: \"date\": 2025-02-29 is no day of the calendar\n",
       std::nullopt, std::nullopt},
      {"date: 2026-13-01\n", "f.md:3: \"date\": 2026-13-01 is no day of the calendar\n",
       std::nullopt, std::nullopt},
      {"date: 2026-04-31\n", "f.md:3: \"date\": 2026-04-31 is no day of the calendar\n",
       std::nullopt, std::nullopt},
      {"date: 2026-12-21\nupdated: 2026-00-10\n",
       "f.md:4: \"updated\": 2026-00-10 is no day of the calendar\n", Date{2026, 12, 21},
       std::nullopt},
      {"date: [2026]\n", "f.md:3: \"date\" must be text\n", std::nullopt, std::nullopt},
      {"date: 2026-12-21\nupdated: 2026-12-20\n",
       "f.md:4: \"updated\" (2026-12-20) is before \"date\" (2026-12-21)\n", Date{2026, 12, 21},
       Date{2026, 12, 20}},
      {"updated: 2026-12-20\n",
       "f.md:3: \"updated\" needs a \"date\": the day the page was first published\n", std::nullopt,
       Date{2026, 12, 20}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    Problems problems;
    const std::string text = "---\ntitle: x\n" + c.keys + "---\n";
    auto page = ReadPageText(text, "f.md", problems);
    // A bad date does not refuse the page, so a value must come back in every case. ASSERT stops
    // the test here, before page-> is used on an empty optional.
    ASSERT_TRUE(page);
    EXPECT_EQ(problems.text(), c.problems);
    EXPECT_EQ(page->meta.date, c.date);
    // An updated that breaks its rule against date is still stored: for 2026-12-20 after a date of
    // 2026-12-21, both days are expected beside the problem.
    EXPECT_EQ(page->meta.updated, c.updated);
  }
}

TEST(ReadPageText, ProblemsNameTheFileAndTheLine) {
  const struct {
    std::string text;
    std::string problems;
    bool read;  // whether the Markdown is still read
  } cases[] = {
      {"title: x\n", "f.md:1: no front matter: the file must start with a line \"---\"\n", false},
      {"---\ntitle: x\n", "f.md:1: the front matter has no closing line \"---\"\n", false},
      {"---\n---\n", "f.md:1: no \"title\"\n", true},
      {"---\ntitle:\n---\n", "f.md:2: \"title\" is empty\n", true},
      {"---\ntitle: x\ntitel: y\n---\n",
       "f.md:3: unknown key \"titel\" (known: title, description, cover, cover_alt, weight, "
       "draft, aliases, date, updated, slug, tags, search)\n",
       true},
      {"---\ntitle: x\ntitle: y\n---\n", "f.md:3: key \"title\" given twice\n", true},
      {"---\ntitle: x\nweight: 1.5\ndraft: maybe\nsearch: no way\n---\n",
       "f.md:3: \"weight\" must be a whole number\nf.md:4: \"draft\" must be true or false\n"
       "f.md:5: \"search\" must be true or false\n",
       true},
      {"---\ntitle: [a, b]\n---\n", "f.md:2: \"title\" must be text\n", true},
      {"---\ntitle: x\n  bad: indent\n---\n", "f.md:3: YAML: illegal map value\n", false},
      {"---\n- a list\n---\n", "f.md:2: not a mapping of keys to values\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Problems problems;
    EXPECT_EQ(ReadPageText(c.text, "f.md", problems).has_value(), c.read);
    EXPECT_EQ(problems.text(), c.problems);
  }
}

TEST(ReadConfig, ReadsTheSiteAndItsHomePages) {
  testing::TempDir dir;
  // The de entry is a block mapping and the en entry a flow mapping in braces; both must be read
  // the same way.
  dir.write("site.yaml",
            "name: My site\nbase_url: https://me.example/\nhome:\n  de:\n    title: Start\n"
            "  en: {description: Mine}\n");
  Problems problems;
  const std::string languages[] = {"de", "en"};
  const Config c = ReadConfig(SiteFolder(dir.path()), languages, problems);
  EXPECT_EQ(problems.text(), "");
  EXPECT_EQ(c.name, "My site");
  // The "/" that ends the base_url in the file is gone, so a path that begins with "/" can follow
  // it without doubling the slash.
  EXPECT_EQ(c.base_url, "https://me.example");
  EXPECT_EQ(c.home.at("de").title, "Start");
  EXPECT_EQ(c.home.at("en").description, "Mine");
}

TEST(ReadConfig, ReadsTheAuthorAndTheMenus) {
  testing::TempDir dir;
  dir.write("site.yaml",
            "name: S\nbase_url: https://s.example\nauthor: Anna Berg\nmenu:\n  de:\n"
            "    - {title: Impressum, url: /de/impressum}\n"
            "    - title: Quelltext\n      url: https://code.example/s\n"
            "  en: [{title: Imprint, url: '/en/impressum#contact'}]\n");
  Problems problems;
  const std::string languages[] = {"de", "en"};
  const Config c = ReadConfig(SiteFolder(dir.path()), languages, problems);
  EXPECT_EQ(problems.text(), "");
  EXPECT_EQ(c.author, "Anna Berg");
  // ASSERT and not EXPECT, since [0] and [1] below would index past the end of a shorter vector.
  ASSERT_EQ(c.menu.at("de").size(), 2u);
  EXPECT_EQ(c.menu.at("de")[0].title, "Impressum");
  EXPECT_EQ(c.menu.at("de")[0].url, "/de/impressum");
  EXPECT_EQ(c.menu.at("de")[0].line, 6);
  EXPECT_EQ(c.menu.at("de")[1].url, "https://code.example/s");
  EXPECT_EQ(c.menu.at("de")[1].line, 8);
  ASSERT_EQ(c.menu.at("en").size(), 1u);
  EXPECT_EQ(c.menu.at("en")[0].url, "/en/impressum#contact");
}

TEST(ReadConfig, Problems) {
  const struct {
    const char* yaml;  // null: no site.yaml
    const char* problems;
  } cases[] = {
      {nullptr, "site.yaml: missing: the site's name and base_url go here\n"},
      {"base_url: https://a.example\n",
       "site.yaml: no \"name\": the site's name, shown in every page\n"},
      {"name: A\n", "site.yaml: no \"base_url\": the site's public https URL, for the sitemap\n"},
      {"name: A\nbase_url: http://a.example\n",
       "site.yaml:2: \"base_url\" must be the site's public https URL, such as "
       "https://example.org\n"},
      {"name: A\nbase_url: https://a.example\nhome:\n  fr: {title: x}\n",
       "site.yaml:4: \"home\": \"fr\" is not a language of the site (de, en)\n"},
      {"name: A\nbase_url: https://a.example\nhome:\n  de: {titel: x}\n",
       "site.yaml:4: unknown key \"titel\" in home.de (known: title, description)\n"},
      {"name: A\nbase_url: https://a.example\nlogo: x.png\n",
       "site.yaml:3: unknown key \"logo\" (known: name, base_url, home, author, menu, tags, "
       "gone)\n"},
      {"name: [A\n", "site.yaml:2: YAML: end of sequence flow not found\n"},
      {"name: A\nbase_url: https://a.example\nauthor: [A, B]\n",
       "site.yaml:3: \"author\" must be text\n"},
      {"name: A\nbase_url: https://a.example\nmenu: [x]\n",
       "site.yaml:3: \"menu\" must be a mapping of keys to values\n"},
      {"name: A\nbase_url: https://a.example\nmenu:\n  fr: []\n",
       "site.yaml:4: \"menu\": \"fr\" is not a language of the site (de, en)\n"},
      {"name: A\nbase_url: https://a.example\nmenu:\n  de: {title: x}\n",
       "site.yaml:4: \"menu.de\" must be a list of links, each with title and url\n"},
      {"name: A\nbase_url: https://a.example\nmenu:\n  de:\n    - Impressum\n",
       "site.yaml:5: \"menu.de\": a link must be a mapping with title and url\n"},
      {"name: A\nbase_url: https://a.example\nmenu:\n  de:\n    - {url: /de/a}\n"
       "    - {title: B}\n",
       "site.yaml:5: \"menu.de\": a link needs a \"title\"\n"
       "site.yaml:6: \"menu.de\": a link needs a \"url\"\n"},
      {"name: A\nbase_url: https://a.example\nmenu:\n  de:\n    - title: B\n"
       "      url: http://b.example\n    - {title: C, url: c.html}\n",
       "site.yaml:6: \"menu.de\": \"http://b.example\" is neither a page of the site, "
       "/<lang>/<uid>, nor an https: URL\n"
       "site.yaml:7: \"menu.de\": \"c.html\" is neither a page of the site, /<lang>/<uid>, "
       "nor an https: URL\n"},
      {"name: A\nbase_url: https://a.example\nmenu:\n  de:\n    - {title: B, link: /de/b}\n",
       "site.yaml:5: unknown key \"link\" in menu.de (known: title, url)\n"
       "site.yaml:5: \"menu.de\": a link needs a \"url\"\n"},
  };
  const std::string languages[] = {"de", "en"};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.yaml ? c.yaml : "(none)");
    // Made inside the loop, so that each case has its own folder and no site.yaml of an earlier
    // case is read.
    testing::TempDir dir;
    if (c.yaml) dir.write("site.yaml", c.yaml);
    Problems problems;
    // The returned Config is ignored: this table is about the problems alone, and ReadConfig
    // returns a Config even when there are some.
    ReadConfig(SiteFolder(dir.path()), languages, problems);
    EXPECT_EQ(problems.text(), c.problems);
  }
}

TEST(IsBaseURL, HttpsURLsOfAHost) {
  for (const char* good : {"https://a.example", "https://a.example/blog", "https://a.example:8443"})
    EXPECT_TRUE(IsBaseURL(good)) << good;
  for (const char* bad : {"http://a.example", "https://", "https:///x", "https://a b", "a.example",
                          "https://a.example/?q", "https://a.example/#top"})
    EXPECT_FALSE(IsBaseURL(bad)) << bad;
}

}  // namespace
}  // namespace sitebuild
