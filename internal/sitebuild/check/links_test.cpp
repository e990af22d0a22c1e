#include "internal/sitebuild/check/links.h"

#include <gtest/gtest.h>

#include "internal/sitebuild/read/site.h"
#include "internal/sitebuild/render/answers.h"
#include "internal/sitebuild/testing/service.h"

namespace sitebuild {
namespace {

// "river" in both languages with a heading each, "workshop" in English
// only with a file and a picture's variant, a home text in German with a
// heading; one tile to a page of tiles, so that English has two; an alias,
// a static file and a built-in asset.
Site LinkedSite() {
  Site site;
  site.config.name = "S";
  site.config.base_url = "https://s.example";
  site.config.per_page = 1;
  site.languages = {"de", "en"};
  auto translation = [](std::string lang, std::string body) {
    Site::Translation t;
    t.lang = lang;
    t.file = "pages/x/index." + lang + ".md";
    t.title = lang;
    t.body = std::move(body);
    return t;
  };
  Site::PageFolder river;
  river.uid = "river";
  river.translations = {translation("de", R"(<h2 id="über-den-fluss">Über den Fluss</h2>)"),
                        translation("en", R"(<h2 id="banks">Banks</h2>)")};
  river.aliases = {{"/2019/am fluss.html", "de", "pages/river/index.de.md", 4}};
  Site::PageFolder workshop;
  workshop.uid = "workshop";
  workshop.files = {"plan.pdf", "Bäume im Wald.jpg"};
  workshop.made = {"Bäume im Wald-480w.webp"};
  workshop.translations = {translation("en", "")};
  site.pages = {river, workshop};
  site.home_texts = {{"de", "home.de.md", R"(<h2 id="willkommen">Willkommen</h2>)", {}}};
  site.static_files = {"files/a.txt"};
  return site;
}

// The problems of the links `links` of the page "river" in `lang`.
std::string LinkProblems(Site site, const std::string& lang, std::vector<SiteLink> links) {
  Site::Translation& from = site.pages[0].translations[lang == "de" ? 0 : 1];
  from.outline.links = std::move(links);
  Problems problems;
  const Table table = RenderSite(site, testing::Service(), problems);
  TreeFiles files;
  for (const Site::PageFolder& page : site.pages) {
    for (const std::string& f : page.files) files[page.uid + "/" + f] = {};
    for (const std::string& f : page.made) files[page.uid + "/" + f] = {};
  }
  for (const std::string& f : site.static_files) files[f] = {};
  CheckLinks(site, table, {"css/output.css"}, files, problems);
  return problems.text();
}

TEST(CheckLinks, ALinkIsGoodWhereTheSiteAnswersIt) {
  const struct {
    const char* target;
    const char* lang;  // of the text the link is in: the page "river"'s
    const char* problem;
  } cases[] = {
      // The table's pages, in any language.
      {"/de/river", "en", ""},
      {"/en/river#banks", "de", ""},
      {"/de/river#%C3%BCber-den-fluss", "en", ""},
      {"/de/river#über-den-fluss", "en", ""},
      {"/en/river?x=1#banks", "en", ""},
      {"/en/river#languages", "en", ""},  // an id of the layout's is one of the page's
      {"#banks", "en", ""},
      {"#", "en", ""},
      {"/de", "en", ""},
      {"/de/", "en", ""},
      {"/de/#willkommen", "en", ""},
      {"/en/page/2", "en", ""},
      // Outside the languages: the rows of files, the aliases, and a page
      // in the visitor's language.
      {"/sitemap.xml", "en", ""},
      {"/robots.txt", "en", ""},
      {"/2019/am%20fluss.html", "en", ""},
      {"/2019/am%20fluss.html#über-den-fluss", "en", ""},
      {"/workshop", "en", ""},
      // The asset tree, also under a language.
      {"/workshop/plan.pdf", "en", ""},
      {"/de/workshop/plan.pdf", "en", ""},
      {"/workshop/B%C3%A4ume%20im%20Wald.jpg", "en", ""},
      {"/workshop/Bäume im Wald-480w.webp", "en", ""},
      {"/css/output.css", "en", ""},
      {"/de/css/output.css", "en", ""},
      {"/files/a.txt", "en", ""},
      // What only a fallback answers, or a row that says there is no page.
      {"/de/workshop", "en", "link \"/de/workshop\": the site has no page \"workshop\" in de"},
      {"/en/nowhere", "en", "link \"/en/nowhere\": the site has no page \"nowhere\" in en"},
      {"/de/page/2", "en", "link \"/de/page/2\": the site has no page \"page/2\" in de"},
      {"/de/feed.xml", "en", "link \"/de/feed.xml\": the site has no page \"feed.xml\" in de"},
      // An id that the page it lands on lacks.
      {"/en/river#über-den-fluss", "en",
       "link \"/en/river#über-den-fluss\": no heading of the page has the id \"über-den-fluss\""},
      {"#über-den-fluss", "en",
       "link \"#über-den-fluss\": no heading of this page has the id \"über-den-fluss\""},
      {"/en/#willkommen", "en",
       "link \"/en/#willkommen\": no heading of its home page has the id \"willkommen\""},
      {"/2019/am%20fluss.html#banks", "en",
       "link \"/2019/am%20fluss.html#banks\": no heading of the page has the id \"banks\""},
      // Nothing.
      {"/2019/other.html", "en", "link \"/2019/other.html\": names nothing the site serves"},
      {"/workshop/plan.txt", "en",
       "link \"/workshop/plan.txt\": the page \"workshop\" has no file \"plan.txt\""},
      {"/de/workshop/plan.txt", "en",
       "link \"/de/workshop/plan.txt\": the page \"workshop\" has no file \"plan.txt\""},
      {"/en/river/", "en", "link \"/en/river/\": the page \"river\" has no file \"\""},
      {"/nowhere/a.pdf", "en", "link \"/nowhere/a.pdf\": names nothing the site serves"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    const std::string want =
        *c.problem ? std::string("pages/x/index.") + c.lang + ".md:7: " + c.problem + "\n"
                   : std::string();
    EXPECT_EQ(LinkProblems(LinkedSite(), c.lang, {{c.target, 7}}), want);
  }
}

// A dated page gives its language a feed, a row that a link may name.
TEST(CheckLinks, TheFeedOfALanguageWithDatedPages) {
  Site site = LinkedSite();
  site.pages[1].translations[0].date = Date{2026, 12, 21};
  EXPECT_EQ(LinkProblems(site, "de", {{"/en/feed.xml", 3}, {"/de/feed.xml", 4}}),
            "pages/x/index.de.md:4: link \"/de/feed.xml\": the site has no page \"feed.xml\" in "
            "de\n");
}

TEST(CheckLinks, HomeTextsAndMenusAtTheirFilesAndLines) {
  Site site = LinkedSite();
  site.home_texts[0].outline.links = {{"/de/river", 2}, {"/de/nowhere", 5}, {"#willkommen", 6}};
  site.config.menu["de"] = {{"Fluss", "/de/river#über-den-fluss", 8},
                            {"Impressum", "/de/impressum", 9},
                            {"Elsewhere", "https://elsewhere.example/x", 10}};
  site.config.menu["en"] = {{"Banks", "/en/river#bank", 12}};
  EXPECT_EQ(LinkProblems(site, "de", {}),
            "home.de.md:5: link \"/de/nowhere\": the site has no page \"nowhere\" in de\n"
            "site.yaml:9: link \"/de/impressum\": the site has no page \"impressum\" in de\n"
            "site.yaml:12: link \"/en/river#bank\": no heading of the page has the id \"bank\"\n");
}

}  // namespace
}  // namespace sitebuild
