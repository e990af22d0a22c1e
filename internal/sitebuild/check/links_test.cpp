#include "internal/sitebuild/check/links.h"

#include <gtest/gtest.h>

#include "internal/sitebuild/read/site.h"

namespace sitebuild {
namespace {

// "river" in both languages with headings, "workshop" in English only with
// a file and a picture's variant, a home text in German; built-in assets
// and a static file.
Site LinkedSite() {
  Site site;
  site.languages = {"de", "en"};
  auto translation = [](std::string lang, std::vector<std::string> ids) {
    Site::Translation t;
    t.lang = lang;
    t.file = "pages/x/index." + lang + ".md";
    t.outline.ids = std::move(ids);
    return t;
  };
  Site::Page river;
  river.uid = "river";
  river.translations = {translation("de", {"über-den-fluss"}), translation("en", {"banks"})};
  Site::Page workshop;
  workshop.uid = "workshop";
  workshop.files = {"plan.pdf", "Bäume im Wald.jpg"};
  workshop.made = {"Bäume im Wald-480w.webp"};
  workshop.translations = {translation("en", {})};
  site.pages = {river, workshop};
  site.home_texts = {{"de", "home.de.md", "", {.ids = {"willkommen"}}}};
  site.static_files = {"files/a.txt"};
  site.pages[0].aliases = {{"/2019/am fluss.html", "de", "pages/river/index.de.md", 4}};
  return site;
}

TEST(CheckLinks, EachLinkToTheSiteNamesWhatItServes) {
  const struct {
    const char* target;
    const char* lang;  // of the text the link is in: the page "river"'s
    const char* problem;
  } cases[] = {
      {"/de/river", "en", ""},
      {"/en/river#banks", "de", ""},
      {"/de/river#%C3%BCber-den-fluss", "en", ""},
      {"/de/river#über-den-fluss", "en", ""},
      {"/en/river?x=1#banks", "en", ""},
      {"#banks", "en", ""},
      {"#", "en", ""},
      {"/de", "en", ""},
      {"/de/", "en", ""},
      {"/de/#willkommen", "en", ""},
      {"/workshop/plan.pdf", "en", ""},
      {"/de/workshop/plan.pdf", "en", ""},
      {"/workshop/B%C3%A4ume%20im%20Wald.jpg", "en", ""},
      {"/workshop/Bäume im Wald-480w.webp", "en", ""},
      {"/workshop", "en", ""},
      {"/css/output.css", "en", ""},
      {"/de/css/output.css", "en", ""},
      {"/files/a.txt", "en", ""},
      {"/sitemap.xml", "en", ""},
      {"/2019/am%20fluss.html", "en", ""},
      {"/2019/other.html", "en", "link \"/2019/other.html\": names nothing the site serves"},
      {"/de/workshop", "en", "link \"/de/workshop\": the site has no page \"workshop\" in de"},
      {"/en/nowhere", "en", "link \"/en/nowhere\": the site has no page \"nowhere\" in en"},
      {"/en/river#über-den-fluss", "en",
       "link \"/en/river#über-den-fluss\": no heading of the page has the id \"über-den-fluss\""},
      {"#über-den-fluss", "en",
       "link \"#über-den-fluss\": no heading of this page has the id \"über-den-fluss\""},
      {"/en/#willkommen", "en",
       "link \"/en/#willkommen\": no heading of its home page has the id \"willkommen\""},
      {"/workshop/plan.txt", "en",
       "link \"/workshop/plan.txt\": the page \"workshop\" has no file \"plan.txt\""},
      {"/en/river/", "en", "link \"/en/river/\": the page \"river\" has no file \"\""},
      {"/nowhere/a.pdf", "en", "link \"/nowhere/a.pdf\": names nothing the site serves"},
      {"/de/feed.xml", "en", "link \"/de/feed.xml\": names nothing the site serves"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    Site site = LinkedSite();
    Site::Translation& from = site.pages[0].translations[c.lang == std::string("de") ? 0 : 1];
    from.outline.links = {{c.target, 7}};
    Problems problems;
    CheckLinks(site, {"css/output.css"}, problems);
    EXPECT_EQ(problems.text(), *c.problem ? from.file + ":7: " + c.problem + "\n" : std::string());
  }
}

// A dated page gives its language a feed, which a link may name.
TEST(CheckLinks, TheFeedOfALanguageWithDatedPages) {
  Site site = LinkedSite();
  site.pages[1].translations[0].date = Date{2026, 12, 21};
  site.pages[0].translations[0].outline.links = {{"/en/feed.xml", 3}, {"/de/feed.xml", 4}};
  Problems problems;
  CheckLinks(site, {}, problems);
  EXPECT_EQ(problems.text(),
            "pages/x/index.de.md:4: link \"/de/feed.xml\": names nothing the site serves\n");
}

TEST(CheckLinks, HomeTextsAndMenusAtTheirFilesAndLines) {
  Site site = LinkedSite();
  site.home_texts[0].outline.links = {{"/de/river", 2}, {"/de/nowhere", 5}, {"#willkommen", 6}};
  site.config.menu["de"] = {{"Fluss", "/de/river#über-den-fluss", 8},
                            {"Impressum", "/de/impressum", 9},
                            {"Elsewhere", "https://elsewhere.example/x", 10}};
  site.config.menu["en"] = {{"Banks", "/en/river#bank", 12}};
  Problems problems;
  CheckLinks(site, {}, problems);
  EXPECT_EQ(problems.text(),
            "home.de.md:5: link \"/de/nowhere\": the site has no page \"nowhere\" in de\n"
            "site.yaml:9: link \"/de/impressum\": the site has no page \"impressum\" in de\n"
            "site.yaml:12: link \"/en/river#bank\": no heading of the page has the id \"bank\"\n");
}

}  // namespace
}  // namespace sitebuild
