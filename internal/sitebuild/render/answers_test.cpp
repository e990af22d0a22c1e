/*
 * Renders small sites with the site tool and compares what comes out, mostly HTML, with literal
 * strings. Most tests go the whole way: a site becomes a table, the table is written as a bundle
 * to a temporary file, opened again and answered through the middleware and the handlers, so a
 * fault at any stage shows in the response. The others look at the rendered table alone. Helpers
 * near the top spell out the markup of tiles, headings, links and forms, and the tests join these
 * pieces to larger strings, so a change to a page template has to be repeated in the matching
 * helper. The sites are built in plain functions, and a test that needs another one loads it over
 * the one its fixture began with.
 */
#include "internal/sitebuild/render/answers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <memory>
#include <string>

#include "internal/components/page/bundle.h"
#include "internal/components/page/site_source.h"
#include "internal/components/translate/resource.h"
#include "internal/handlers/handlehome/resource.h"
#include "internal/handlers/handlesearch/resource.h"
#include "internal/sitebuild/bundle/writer.h"
#include "internal/sitebuild/testing/service.h"
#include "internal/templer/middleware.h"
#include "platform/base/testing/heap_count.h"
#include "platform/http/error.h"
#include "platform/http/mux.h"
#include "platform/http/testing/response_recorder.h"
#include "platform/http/testing/test_request.h"
#include "platform/log/testing/captured_lines.h"
#include "web/layouts/live_reload.h"

namespace sitebuild {
namespace {

// A small site: "a" in both languages with a cover, "b" only in English
// without one, listed first there.
Site SmallSite() {
  Site site;
  // The angle brackets make each test that looks for the name check its escaping as well: it has
  // to appear as "Site &lt;1&gt;".
  site.config.name = "Site <1>";
  site.config.base_url = "https://site.example";
  // English gets no entry here, which gives the home page test a language whose title has to fall
  // back to the site's name.
  site.config.home["de"] = {"Start", "Die Startseite"};
  site.languages = {"de", "en"};
  // A variant is its width, height and file name. The pages offer the WebP files in a source
  // element and the cover's own format in the img, whose src is the wider of the two.
  PictureSet cover;
  cover.own = {{480, 240, "c-480w.jpg"}, {800, 400, "c-800w.jpg"}};
  cover.webp = {{480, 240, "c-480w.webp"}, {800, 400, "c-800w.webp"}};
  Site::PageFolder a;
  a.uid = "a";
  // The fields are language, source path, title, description, the cover's alternative text, cover,
  // body and weight. In English "a" weighs 1 and "b" weighs 0, so Bees comes before Apples
  // although "a" stands first in site.pages. The umlauts, the ampersand and the quotes exercise
  // UTF-8 and escaping.
  a.translations = {
      {"de", "pages/a/index.de.md", "Äpfel & Birnen", "Über \"Obst\"", "Ein Apfel", cover,
       "<p>Äpfel</p>", 0},
      {"en", "pages/a/index.en.md", "Apples", "", "An apple", cover, "<p>Apples</p>", 1},
  };
  Site::PageFolder b;
  b.uid = "b";
  b.translations = {
      {"en", "pages/b/index.en.md", "Bees", "About bees", "", std::nullopt, "<p>Bees</p>", 0}};
  site.pages = {a, b};
  return site;
}

// The marks {de} and {en} stand for what follows the language in each address; Nav fills them.
constexpr std::string_view kNavLinks =
    R"(<a href="/de{de}" hreflang="de" data-no-translate class="text-white hover:underline uppercase">de</a>)"
    R"(<a href="/en{en}" hreflang="en" data-no-translate class="text-white hover:underline uppercase">en</a>)";

// The header's links to `de` and `en` ("" for a home page).
std::string Nav(std::string_view de, std::string_view en) {
  // Works on a copy, since the pattern is constant. Nav("", "/b") gives the addresses /de and
  // /en/b. Both marks must stay in the pattern: without one, find returns npos and replace throws.
  std::string s(kNavLinks);
  s.replace(s.find("{de}"), 4, de);
  s.replace(s.find("{en}"), 4, en);
  return s;
}

// The tile of a page with SmallSite's cover, whose file names under /a/ are fixed here. `fetch` is
// the complete loading attribute of the img: high priority for a cover in the first tile, lazy
// loading for a later one. `alt` and `child` go in as they are, so the caller passes them already
// escaped.
std::string CoverTile(std::string_view alt, std::string_view fetch, std::string_view child) {
  return std::string(
             R"(<div class="grid grid-cols-1 grid-rows-1"><picture class="row-start-1 col-start-1 pointer-events-none">)"
             R"(<source type="image/webp" srcset="/a/c-480w.webp 480w, /a/c-800w.webp 800w" sizes="(max-width: 768px) 768px, 100vw">)"
             R"(<img src="/a/c-800w.jpg" srcset="/a/c-480w.jpg 480w, /a/c-800w.jpg 800w" sizes="(max-width: 768px) 768px, 100vw" width="800" height="400" alt=")") +
         std::string(alt) + "\" " + std::string(fetch) +
         R"( class="w-full h-96 object-cover"></picture><div class="row-start-1 col-start-1">)" +
         std::string(child) + "</div></div>";
}

// Without a cover an empty box of the same height, h-96, takes the picture's place, and the child
// lies over it in the same grid cell.
std::string BlankTile(std::string_view child) {
  return R"(<div class="grid grid-cols-1 grid-rows-1"><div class="row-start-1 col-start-1 w-full h-96"></div><div class="row-start-1 col-start-1">)" +
         std::string(child) + "</div></div>";
}

// The title of a tile without dates. The space at the end of the class is part of the page's
// bytes, and TileLinks searches for this same class, so the two have to change together.
std::string Link(std::string_view href, std::string_view title) {
  return R"(<a class="flex items-center justify-center h-full " href=")" + std::string(href) +
         R"("><h2 class="text-3xl font-bold text-white hover:underline text-shadow-lg">)" +
         std::string(title) + "</h2></a>";
}

// The title at the top of a page without dates. The two spaces inside the class are expected
// output and must stay, as the strings are compared byte for byte.
std::string Heading(std::string_view title) {
  return R"(<h1 class="flex items-center justify-center h-full text-3xl font-bold  text-shadow-lg">)" +
         std::string(title) + "</h1>";
}

// The body text below the heading. The home page's text has slightly different classes, so its
// test spells them out and does not use this.
std::string Column(std::string_view html) {
  return R"(<div class="flex items-start justify-center pt-8 bg-black min-h-screen px-12"><section class="max-w-6xl w-full prose prose-invert text-justify">)" +
         std::string(html) + "</section></div>";
}

// What the tests look at in an answer. The length is kept as the header's text, so it is compared
// with the body's size turned into a string.
struct Response {
  int status;
  std::string body;
  std::string vary;
  std::string length;
};

// The site rendered, bundled and served as the server serves it: through
// the request path and the language prefix to the page handlers over its
// bundle.
class SiteAnswersTest : public ::testing::Test {
 protected:
  // Each test starts with SmallSite being served; one that needs another site calls Load again,
  // which replaces the table, the bundle and the handlers.
  SiteAnswersTest() { Load(SmallSite()); }

  // Serves `site` from now on.
  void Load(const Site& site) {
    // Asks for the blobs too, because the search can answer queries only with its indexes and its
    // page with holes. A problem reported while rendering fails the test here, before anything is
    // served. The table stays in table_ so that a test can compare a response with the row behind
    // it.
    Problems problems;
    NamedBlobs blobs;
    table_ = RenderSite(site, testing::Service(), problems, false, &blobs);
    EXPECT_EQ(problems.text(), "");
    Load(table_, blobs);
  }
  // Takes a finished table, so that a test can change rows before they are served. Without blobs
  // the bundle has no search index, which is enough for a test that does not search.
  void Load(const Table& table, const NamedBlobs& blobs = {}) {
    std::FILE* f = std::tmpfile();
    std::string error;
    FileHashes hashes("");
    EXPECT_TRUE(WriteBundle(table, {}, hashes, f, error, blobs)) << error;
    // The writer leaves the file's position at the end of what it wrote, so ftell gives the size
    // of the bundle. The rewind has to come after that and before the read, which would otherwise
    // start at the end.
    bytes_.resize(static_cast<std::size_t>(std::ftell(f)));
    std::rewind(f);
    EXPECT_EQ(std::fread(bytes_.data(), 1, bytes_.size(), f), bytes_.size());
    std::fclose(f);
    // The bundle is opened over bytes_, and the source and the handlers over the bundle, so they
    // are built in this order. No request may be served between the change of bytes_ and the new
    // chain_ at the end.
    bundle_ = page::Bundle::Open({bytes_}, error);
    EXPECT_TRUE(bundle_) << error;
    source_ = std::make_unique<page::SiteSource>(*bundle_);
    auto mux = std::make_shared<http::ServeMux>();
    // What the pages do not answer, as the localized file server would.
    const http::Handler files = [](http::ResponseWriter& w, const http::Request&) {
      http::WriteError(w, "the file server", 404);
    };
    handlehome::New(*mux, *source_, files);
    EXPECT_FALSE(
        handlesearch::OpenSearches(*bundle_, testing::Service().SupportedLanguages(), searches_));
    handlesearch::New(*mux, searches_, *source_);
    mux->handle("/", files);
    // Wrapped from the inside out: a request passes templer's middleware first, then the one for
    // languages, and reaches the mux last.
    chain_ = templer::Middleware(translate::New()->Middleware(http::AsHandler(mux)));
  }

  Response Serve(std::string_view target, bool hx = false, std::string_view method = "GET",
                 bool restore = false, bool from_form = false) {
    // The headers are those htmx sends. HX-Request alone gets the fragment; with
    // HX-History-Restore-Request the answer is a whole page again. HX-Trigger names the element
    // that sent the request, here the id of the header's search form, and then the fragment leaves
    // the form out.
    http::TestRequest r(method, target);
    if (hx) r.header().add("HX-Request", "true");
    if (restore) r.header().add("HX-History-Restore-Request", "true");
    if (from_form) r.header().add("HX-Trigger", "search");
    http::ResponseRecorder rec;
    chain_(rec, r);
    return {rec.status(), rec.body(), std::string(rec.result_header().get("Vary")),
            std::string(rec.result_header().get("Content-Length"))};
  }

  // Members are destroyed in the reverse of this order, so the chain goes before the searches, the
  // source, the bundle and the bytes they were made from. Keep each one below what it is built on.
  logging::testing::CapturedLines log_;
  Table table_;
  std::string bytes_;
  std::unique_ptr<const page::Bundle> bundle_;
  std::unique_ptr<page::SiteSource> source_;
  std::deque<handlesearch::Search> searches_;
  http::Handler chain_;
};

TEST_F(SiteAnswersTest, HomeListsThePagesOfItsLanguageAsTiles) {
  // German has the one tile of "a", whose cover is in the first tile and so gets the high
  // priority. In English the coverless "b" comes first, and the cover of "a" in the second tile is
  // loaded lazily.
  const struct {
    const char* target;
    std::string main;
  } cases[] = {
      {"/de/",
       CoverTile("Ein Apfel", R"(fetchpriority="high")", Link("/de/a", "Äpfel &amp; Birnen"))},
      {"/en/",
       BlankTile(Link("/en/b", "Bees")) +
           CoverTile("An apple", R"(loading="lazy" decoding="async")", Link("/en/a", "Apples"))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    const Response resp = Serve(c.target);
    EXPECT_EQ(resp.status, 200);
    // The length counts bytes, not characters: the "Ä" of the German page counts as two.
    EXPECT_EQ(resp.length, std::to_string(resp.body.size()));
    EXPECT_NE(resp.body.find(Nav("", "")), std::string::npos) << resp.body;
    // Comparing the end of the body from <main> on proves that nothing stands before the first
    // tile or after the last: no home text, no pager and no footer.
    EXPECT_TRUE(
        resp.body.ends_with(R"(<main class="text-white">)" + c.main + "</main></body></html>"))
        << resp.body;
  }
  const Response de = Serve("/de/");
  EXPECT_NE(
      de.body.find(R"(<title>Start</title><meta name="description" content="Die Startseite">)"),
      std::string::npos);
  EXPECT_NE(de.body.find(R"(<a class="text-white text-2xl" href="/">Site &lt;1&gt;</a>)"),
            std::string::npos);
  // Without a home title of its own the title is the site's name, alone.
  const Response en = Serve("/en/");
  // The title is followed at once by the next meta element, which also shows that a home page
  // without a description writes no empty one.
  EXPECT_NE(en.body.find(R"(<title>Site &lt;1&gt;</title><meta name="htmx-config")"),
            std::string::npos)
      << en.body;
}

TEST_F(SiteAnswersTest, ContentPageIsTheWholeDocumentOfThePage) {
  const Response resp = Serve("/de/a");
  EXPECT_EQ(resp.status, 200);
  // One address has different bodies depending on these two request headers. Without them in Vary,
  // a cache could hand a fragment to a browser that asked for the whole page.
  EXPECT_EQ(resp.vary, "HX-Request, HX-History-Restore-Request");
  const std::string want =
      R"(<!doctype html><html lang="de"><head><meta charset="UTF-8"><meta name="viewport" content="width=device-width, initial-scale=1.0">)"
      R"(<title>Äpfel &amp; Birnen – Site &lt;1&gt;</title><meta name="description" content="Über &#34;Obst&#34;">)";
  EXPECT_TRUE(resp.body.starts_with(want)) << resp.body;
  EXPECT_NE(
      resp.body.find(
          R"(<link rel="preload" href="/fonts/Outfit-Latin-Variable.woff2" as="font" type="font/woff2" crossorigin>)"),
      std::string::npos);
  EXPECT_NE(resp.body.find(R"(<script src="/js/htmx.min.js" defer></script>)"), std::string::npos);
  EXPECT_NE(
      resp.body.find(R"(<nav id="languages" class="flex gap-2 p-2">)" + Nav("/a", "/a") + "</nav>"),
      std::string::npos)
      << resp.body;
  // The cover at the top of a page gets the high priority, and the tile's child is the heading
  // here, where the home page has a link.
  EXPECT_TRUE(resp.body.ends_with(
      R"(<main class="text-white">)" +
      CoverTile("Ein Apfel", R"(fetchpriority="high")", Heading("Äpfel &amp; Birnen")) +
      Column("<p>Äpfel</p>") + "</main></body></html>"))
      << resp.body;
  // The "path for lang" lines are the sample's, of a page rendered on
  // request: a page rendered when the site was built writes none.
  EXPECT_EQ(log_.count("path for lang"), 0u);
}

// The header's search form of `lang`'s search at `action`, with `value`;
// swapped in out of band where `swap`.
std::string Form(std::string_view action, std::string_view label, std::string_view placeholder,
                 std::string_view value = "", bool swap = false) {
  // `value` is put in as it is, so it must be escaped already. The out-of-band attribute has its
  // fixed place before the class, because the result is compared as text. The id "search" is what
  // htmx sends back in HX-Trigger.
  return R"(<form id="search" role="search" method="get" action=")" + std::string(action) +
         R"(" hx-get=")" + std::string(action) +
         R"(" hx-trigger="input changed delay:300ms, submit" hx-push-url="true" hx-sync="this:replace")" +
         (swap ? R"( hx-swap-oob="true")" : "") +
         R"( class="search-form"><label><span class="search-label">)" + std::string(label) +
         R"(</span><input type="search" name="q" value=")" + std::string(value) +
         R"(" placeholder=")" + std::string(placeholder) +
         R"(" autocomplete="off" enterkeyhint="search"></label></form>)";
}
const std::string kFormEn = Form("/en/search", "Search the pages", "Search");

TEST_F(SiteAnswersTest, FragmentsCarryTheTitleAndTheLanguageLinks) {
  const Response resp = Serve("/en/b", true);
  EXPECT_EQ(resp.status, 200);
  // The whole fragment is compared, so both the parts and their order are fixed: title, language
  // links, search form, then the content. The links and the form lie outside the swapped content,
  // in the header; hx-swap-oob makes htmx put them in place by their id.
  EXPECT_EQ(
      resp.body,
      R"(<title>Bees – Site &lt;1&gt;</title><nav id="languages" hx-swap-oob="true" class="flex gap-2 p-2">)" +
          Nav("", "/b") + "</nav>" + Form("/en/search", "Search the pages", "Search", "", true) +
          BlankTile(Heading("Bees")) + Column("<p>Bees</p>"));
  // The whole page has the form in its header, between the name and the links.
  EXPECT_NE(Serve("/en/b").body.find("</a>" + kFormEn + R"(<nav id="languages")"),
            std::string::npos);
  EXPECT_EQ(log_.count("path for lang"), 0u);
}

// The header's links never lead to an address without a page: where the
// page lacks a language, to that language's home page.
TEST_F(SiteAnswersTest, LanguageLinksOfAPageInOneLanguage) {
  for (bool hx : {false, true}) {
    const Response resp = Serve("/en/b", hx);
    EXPECT_NE(resp.body.find(Nav("", "/b")), std::string::npos) << resp.body;
  }
}

TEST_F(SiteAnswersTest, AddressesWithoutAPageAnswer404InTheSiteLayout) {
  const std::string home_de = R"(<p><a href="/de">Zur Startseite</a></p>)";
  // Three kinds of missing page: an address unknown in both languages, as a whole page; a page
  // that exists in the other language, which is named and linked; and an unknown address as a
  // fragment. The language links lead to the home pages, except to /en/b, which exists.
  const struct {
    const char* target;
    bool hx;
    std::string nav, text;
  } cases[] = {
      {"/de/nothing", false, Nav("", ""),
       "<p>Unter dieser Adresse gibt es keine Seite.</p>" + home_de},
      {"/de/b", false, Nav("", "/b"),
       R"(<p>Diese Seite gibt es nicht auf Deutsch, aber hier:</p><ul><li><a href="/en/b" hreflang="en" lang="en">Bees</a></li></ul>)" +
           home_de},
      {"/en/nothing", true, Nav("", ""),
       R"(<p>There is no page at this address.</p><p><a href="/en">To the home page</a></p>)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    const Response resp = Serve(c.target, c.hx);
    EXPECT_EQ(resp.status, 404);
    EXPECT_EQ(resp.vary, "HX-Request, HX-History-Restore-Request");
    // The fragment is the one English case, so `hx` also tells the language of the title. A
    // further case that breaks this pairing needs a field of its own for the title.
    const std::string title = c.hx ? "Page not found" : "Seite nicht gefunden";
    EXPECT_NE(resp.body.find("<title>" + title + " – Site &lt;1&gt;</title>"), std::string::npos);
    EXPECT_NE(resp.body.find(c.nav), std::string::npos);
    EXPECT_NE(resp.body.find(BlankTile(Heading(title)) + Column(c.text)), std::string::npos)
        << resp.body;
    EXPECT_EQ(resp.body.starts_with("<!doctype html>"), !c.hx);
  }
  const Response head = Serve("/de/nothing", false, "HEAD");
  EXPECT_EQ(head.status, 404);
}

// The search's page without a query is the row that the site tool made;
// the server fills the same page's holes, so the two agree byte for byte.
TEST_F(SiteAnswersTest, TheSearchWithoutAQueryIsThePageOfItsRow) {
  // The search has a different path in each language, so the path is paired with its language.
  for (const auto& [lang, path] : {std::pair{"de", "/suche"}, std::pair{"en", "/search"}}) {
    SCOPED_TRACE(lang);
    const Table::Row* row = table_.find(lang, path);
    ASSERT_TRUE(row);
    EXPECT_TRUE(row->alternates.empty());  // not in the sitemap
    // The last query decodes to three spaces, since both "+" and "%20" stand for one. A query of
    // blanks alone counts as none and gets the same page as the address without parameters.
    for (const char* query : {"", "?q=", "?q=+%20+"}) {
      const std::string target = "/" + std::string(lang) + path + query;
      EXPECT_EQ(Serve(target).body, row->page) << target;
      EXPECT_EQ(Serve(target, true).body, row->fragment) << target;
    }
  }
  const Response de = Serve("/de/suche");
  EXPECT_NE(de.body.find("<title>Suche – Site &lt;1&gt;</title>"), std::string::npos);
  // The link to the other language leads to that language's own path for the search, not to the
  // same path under another prefix.
  EXPECT_NE(de.body.find(Nav("/suche", "/search")), std::string::npos) << de.body;
  EXPECT_EQ(de.body.find("search-count"), std::string::npos);
}

TEST_F(SiteAnswersTest, TheSearchAnswersInTheSiteLayout) {
  // The query's first word is found in the title and the second in the description. The mark goes
  // into the description below the link, while the title stays unmarked.
  const std::string hit =
      R"(<ol class="search-hits"><li><h2><a href="/de/a">Äpfel &amp; Birnen</a></h2><p>Über &#34;<mark>Obst</mark>&#34;</p></li></ol>)";
  const Response whole = Serve("/de/suche?q=%C3%84pfel+Obst");
  EXPECT_EQ(whole.status, 200);
  EXPECT_TRUE(whole.body.starts_with(R"(<!doctype html><html lang="de">)"));
  EXPECT_NE(whole.body.find("<title>Äpfel Obst – Suche – Site &lt;1&gt;</title>"),
            std::string::npos);
  // The language links carry the query along in its encoded form, so changing the language repeats
  // the search there.
  EXPECT_NE(whole.body.find(Nav("/suche?q=%C3%84pfel+Obst", "/search?q=%C3%84pfel+Obst")),
            std::string::npos)
      << whole.body;
  EXPECT_NE(whole.body.find(Form("/de/suche", "Die Seiten durchsuchen", "Suche", "Äpfel Obst")),
            std::string::npos);
  EXPECT_NE(whole.body.find(R"(<p class="search-count">1 Ergebnis für „Äpfel Obst“</p>)" + hit),
            std::string::npos)
      << whole.body;
  // The fragment: the form out of band, unless the form asked for it.
  const Response fragment = Serve("/de/suche?q=%C3%84pfel", true);
  EXPECT_TRUE(fragment.body.starts_with("<title>Äpfel – Suche – Site &lt;1&gt;</title>"));
  EXPECT_NE(fragment.body.find("</nav>" +
                               Form("/de/suche", "Die Seiten durchsuchen", "Suche", "Äpfel", true)),
            std::string::npos)
      << fragment.body;
  // A request from the form itself comes while the reader may still be typing; a new form in the
  // answer would replace the field under the cursor.
  const Response typed = Serve("/de/suche?q=%C3%84pfel", true, "GET", false, true);
  EXPECT_EQ(typed.body.find("<form"), std::string::npos);
  // For a restored history entry the search gives the whole page although HX-Request is set, just
  // as the other pages do.
  EXPECT_EQ(Serve("/de/suche?q=%C3%84pfel", true, "GET", true).body,
            Serve("/de/suche?q=%C3%84pfel").body);
  // Nothing that matches: a sentence of its own.
  EXPECT_NE(Serve("/en/search?q=pears")
                .body.find(R"(<p class="search-count">No page matches “pears”.</p></section>)"),
            std::string::npos);
}

TEST_F(SiteAnswersTest, TheQueryIsWrittenEscapedWhereverItStands) {
  // The query decodes to <i>"&'x, which has all the characters that matter in text and in
  // attributes. It stands in the title, the form's field and the sentence in escaped form, while
  // the language link keeps it percent-encoded.
  const Response resp = Serve("/en/search?q=%3Ci%3E%22%26%27x");
  const std::string escaped = "&lt;i&gt;&#34;&amp;&#39;x";
  for (const std::string& want :
       {"<title>" + escaped + " – Search – Site &lt;1&gt;</title>",
        R"(name="q" value=")" + escaped + R"(")", "No page matches “" + escaped + "”.",
        std::string(R"(href="/de/suche?q=%3Ci%3E%22%26%27x")")})
    EXPECT_NE(resp.body.find(want), std::string::npos) << want << "\n" << resp.body;
  EXPECT_EQ(resp.body.find("<i>"), std::string::npos);
}

TEST_F(SiteAnswersTest, NoPageOfResultsPastTheLastNorAnotherLanguagesSearch) {
  // One page matches "apples", so page 1 is the last, and its number may be given or left out. The
  // 404 cases are a number past the end, zero, something that is no number, a page without a
  // query, a page of a query without matches, and the search path of one language under the other.
  const struct {
    const char* target;
    int status;
  } cases[] = {
      {"/en/search?q=apples", 200},        {"/en/search?q=apples&page=1", 200},
      {"/en/search?q=apples&page=2", 404}, {"/en/search?q=apples&page=0", 404},
      {"/en/search?q=apples&page=x", 404}, {"/en/search?page=2", 404},
      {"/en/search?q=pears&page=2", 404},  {"/en/suche?q=apples", 404},
      {"/de/search?q=apples", 404},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    const Response resp = Serve(c.target);
    EXPECT_EQ(resp.status, c.status);
    const std::string missing = std::string_view(c.target).starts_with("/de")
                                    ? "<title>Seite nicht gefunden – Site &lt;1&gt;</title>"
                                    : "<title>Page not found – Site &lt;1&gt;</title>";
    if (c.status == 404) {
      EXPECT_NE(resp.body.find(missing), std::string::npos) << resp.body;
    }
  }
}

// Only the pages made for scripts/dev.sh carry the live reload, and only
// whole: htmx would run a script that a fragment carries at every swap.
TEST(RenderSite, TheLiveReloadInEveryWholePageWhenAskedFor) {
  const std::string_view script = layouts::kLiveReloadScript;
  for (bool live : {false, true}) {
    SCOPED_TRACE(live);
    Problems problems;
    const Table table = RenderSite(SmallSite(), testing::Service(), problems, live);
    std::size_t pages = 0;
    for (const Table::Row& a : table.rows()) {
      // Rows with a type or a target are passed over, such as the sitemap or an alias; what
      // remains are the pages, with a whole document and a fragment.
      if (!a.type.empty() || !a.target.empty()) continue;
      ++pages;
      const std::size_t at = a.page.find(script);
      EXPECT_EQ(at != std::string::npos, live) << a.page;
      if (live) {
        // The script has to stand in the head, and the search from at + 1 shows that it is there
        // once.
        EXPECT_LT(at, a.page.find("</head>"));
        EXPECT_EQ(a.page.find(script, at + 1), std::string::npos);
      }
      EXPECT_EQ(a.fragment.find("<script"), std::string::npos) << a.fragment;
    }
    // Guards the loop: if the condition above came to skip all rows, the checks inside would pass
    // without having looked at a page.
    EXPECT_GT(pages, 4u);
  }
}

// Pages of one language in the home page's order: weight, then the newest
// first, undated after dated, then title.
Site DatedSite() {
  Site site;
  site.config.name = "D";
  site.config.base_url = "https://d.example";
  site.languages = {"de", "en"};
  // Makes a folder with a single translation, so "new" and "neu" are two unrelated pages and not
  // one page in two languages. Leaving out `updated` gives a page that shows at most one date.
  auto page = [&](std::string uid, std::string lang, std::string title, long long weight,
                  std::optional<Date> date, std::optional<Date> updated = std::nullopt) {
    Site::PageFolder p;
    p.uid = uid;
    Site::Translation t;
    t.lang = lang;
    t.title = title;
    t.body = "<p>" + title + "</p>";
    t.weight = weight;
    t.date = date;
    t.updated = updated;
    p.translations.push_back(t);
    return p;
  };
  // Listed out of order, so that the home page has to sort them. "Zebra" has the last title and no
  // date but the lowest weight, and the two pages of 2 November differ in their titles alone.
  site.pages = {
      page("aardvark", "en", "Aardvark", 0, Date{2026, 11, 2}),
      page("bee", "en", "Bee", 0, Date{2026, 11, 2}),
      page("new", "en", "New", 0, Date{2026, 12, 21}, Date{2027, 1, 3}),
      page("old", "en", "Old", 0, std::nullopt),
      page("first", "en", "Zebra", -1, std::nullopt),
      page("neu", "de", "Neu", 0, Date{2026, 12, 21}, Date{2027, 1, 3}),
  };
  return site;
}

std::string DatedLink(std::string_view href, std::string_view title, std::string_view dates) {
  // The flex classes now arrange title and dates in a column. Since the class differs from that of
  // Link, TileLinks does not find tiles with dates.
  return R"(<a class="flex items-center justify-center h-full gap-2" style="flex-direction:column" href=")" +
         std::string(href) +
         R"("><h2 class="text-3xl font-bold text-white hover:underline text-shadow-lg">)" +
         std::string(title) + R"(</h2><p class="text-white text-shadow-lg">)" + std::string(dates) +
         "</p></a>";
}

std::string DatedHeading(std::string_view title, std::string_view dates) {
  // With dates the layout classes move from the h1 to a div around both lines; a page without
  // dates keeps the plain Heading.
  return R"(<div class="flex items-center justify-center h-full gap-2" style="flex-direction:column"><h1 class="text-3xl font-bold text-shadow-lg">)" +
         std::string(title) + R"(</h1><p class="text-shadow-lg">)" + std::string(dates) +
         "</p></div>";
}

TEST_F(SiteAnswersTest, HomeListsByWeightThenNewestFirstThenTitle) {
  Load(DatedSite());
  const Response en = Serve("/en/", true);
  const std::string two_days = R"(<time datetime="2026-11-02">2 November 2026</time>)";
  // Weight -1 puts Zebra first. Among the pages of weight 0, New with 21 December is the newest,
  // Aardvark and Bee share 2 November and follow by title, and the undated Old is last.
  EXPECT_TRUE(en.body.ends_with(
      BlankTile(Link("/en/first", "Zebra")) +
      BlankTile(DatedLink("/en/new", "New",
                          R"(<time datetime="2026-12-21">21 December 2026</time>, updated )"
                          R"(<time datetime="2027-01-03">3 January 2027</time>)")) +
      BlankTile(DatedLink("/en/aardvark", "Aardvark", two_days)) +
      BlankTile(DatedLink("/en/bee", "Bee", two_days)) + BlankTile(Link("/en/old", "Old"))))
      << en.body;
}

TEST_F(SiteAnswersTest, ADatedPageShowsItsDatesUnderItsHeadingInItsLanguage) {
  Load(DatedSite());
  const struct {
    const char* target;
    std::string heading;
  } cases[] = {
      {"/de/neu",
       DatedHeading("Neu", R"(<time datetime="2026-12-21">21. Dezember 2026</time>, aktualisiert )"
                           R"(am <time datetime="2027-01-03">3. Januar 2027</time>)")},
      {"/en/new",
       DatedHeading("New", R"(<time datetime="2026-12-21">21 December 2026</time>, updated )"
                           R"(<time datetime="2027-01-03">3 January 2027</time>)")},
      {"/en/bee", DatedHeading("Bee", R"(<time datetime="2026-11-02">2 November 2026</time>)")},
      {"/en/old", Heading("Old")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    for (bool hx : {false, true}) {
      const Response resp = Serve(c.target, hx);
      EXPECT_EQ(resp.status, 200);
      EXPECT_NE(resp.body.find(BlankTile(c.heading)), std::string::npos) << resp.body;
    }
  }
}

// SmallSite with a home text and a menu in German, and "b", in English,
// dated: English has a feed.
Site FollowedSite() {
  // Changes SmallSite by position: pages[1] is "b" and its one translation is the English one. A
  // new page put before it there would move the date to another page.
  Site site = SmallSite();
  site.home_texts = {{"de", "home.de.md", "<p>Willkommen im <em>Garten</em>.</p>\n", {}}};
  // One entry leads to a page of the site and one to another host; the ampersand in the first
  // label has to come out escaped in the footer.
  site.config.menu["de"] = {{"Impressum & Co", "/de/a", 3},
                            {"Quelltext", "https://code.example/s", 4}};
  site.config.author = "Anna";
  site.pages[1].translations[0].date = Date{2026, 12, 21};
  return site;
}

constexpr std::string_view kFooter =
    R"(<footer class="flex justify-center bg-black p-2"><ul class="flex gap-2 p-2">)"
    R"(<li><a class="p-2 text-white hover:underline" href="/de/a">Impressum &amp; Co</a></li>)"
    R"(<li><a class="p-2 text-white hover:underline" href="https://code.example/s">Quelltext</a></li>)"
    R"(</ul></footer>)";

TEST_F(SiteAnswersTest, EveryPageOfALanguageEndsWithItsMenu) {
  Load(FollowedSite());
  // The home page, a page, an unknown address and a page that German lacks: the menu belongs to
  // the 404 pages too. A fragment ends with the footer itself, a whole page with the closing tags
  // after it.
  for (const char* target : {"/de/", "/de/a", "/de/nothing", "/de/b"}) {
    for (bool hx : {false, true}) {
      SCOPED_TRACE(std::string(target) + (hx ? " (fragment)" : ""));
      const Response resp = Serve(target, hx);
      const std::string end = std::string(kFooter) + (hx ? "" : "</main></body></html>");
      EXPECT_TRUE(resp.body.ends_with(end)) << resp.body;
    }
  }
  // English has no menu, and no footer.
  for (const char* target : {"/en/", "/en/b", "/en/nothing"})
    EXPECT_EQ(Serve(target).body.find("<footer"), std::string::npos) << target;
}

TEST_F(SiteAnswersTest, TheHomeTextStandsAboveTheTiles) {
  Load(FollowedSite());
  const Response de = Serve("/de/", true);
  // Like Column, but without the full screen height, so that the tiles can follow below the text,
  // and with padding of its own in the section.
  const std::string intro =
      R"(<div class="flex items-start justify-center pt-8 bg-black px-12"><section class="max-w-6xl w-full prose prose-invert text-justify pt-8">)"
      "<p>Willkommen im <em>Garten</em>.</p>\n</section></div>";
  // Joining the end of the form, the text and the first tile in one string proves that nothing
  // stands between them.
  EXPECT_NE(de.body.find("</form>" + intro +
                         CoverTile("Ein Apfel", R"(fetchpriority="high")",
                                   Link("/de/a", "Äpfel &amp; Birnen"))),
            std::string::npos)
      << de.body;
  // Tiles contain no section element, so the absence of one shows that English has no home text.
  EXPECT_EQ(Serve("/en/", true).body.find("<section"), std::string::npos);
}

TEST_F(SiteAnswersTest, EveryPageOfALanguageWithAFeedLinksIt) {
  Load(FollowedSite());
  // The feed comes from the date of "b", which is in English alone; German has no dated page, so
  // its pages must not link to a feed.
  const std::string link =
      R"(<link rel="alternate" type="application/atom+xml" href="/en/feed.xml" title="Site &lt;1&gt;">)";
  for (const char* target : {"/en/", "/en/a", "/en/b", "/en/nothing"}) {
    const Response resp = Serve(target);
    const std::size_t at = resp.body.find(link);
    // A missing link fails here as well, because find then returns npos, the largest value of its
    // type, which is not below any position.
    EXPECT_LT(at, resp.body.find("</head>")) << target << resp.body;
    EXPECT_EQ(resp.body.find(link, at + 1), std::string::npos) << target;
  }
  for (const char* target : {"/de/", "/de/a", "/de/nothing"})
    EXPECT_EQ(Serve(target).body.find("application/atom+xml"), std::string::npos) << target;
}

// Five pages in English, two in German, two tiles to a page: three pages
// of tiles in English, one in German.
Site PagedSite() {
  Site site;
  site.config.name = "Paged";
  site.config.base_url = "https://paged.example";
  site.config.per_page = 2;
  site.languages = {"de", "en"};
  // The pages have the same weight and no date, so their titles alone decide the order: Page 1 to
  // Page 5. The first two also exist in German.
  for (int i = 1; i <= 5; ++i) {
    Site::PageFolder page;
    page.uid = "p" + std::to_string(i);
    if (i <= 2)
      page.translations.push_back({"de", "", "Seite " + std::to_string(i), "", "", {}, "", 0});
    page.translations.push_back({"en", "", "Page " + std::to_string(i), "", "", {}, "", 0});
    site.pages.push_back(page);
  }
  return site;
}

// The hrefs of the tiles' links, in order.
std::vector<std::string> TileLinks(const std::string& body) {
  // Reads each address from the quote that opens the href to the next one, and goes on searching
  // behind the last find. A body without such tiles gives an empty list.
  std::vector<std::string> links;
  const std::string open = R"(class="flex items-center justify-center h-full " href=")";
  for (std::size_t at = body.find(open); at != std::string::npos; at = body.find(open, at + 1)) {
    const std::size_t from = at + open.size();
    links.push_back(body.substr(from, body.find('"', from) - from));
  }
  return links;
}

// The pager's link with `rel` ("prev", "next"), or "" without one.
std::string PagerLink(const std::string& body, std::string_view rel) {
  // The empty string means that the page has no such link, which is what the cases of the first
  // and the last page expect.
  const std::string open = "<a rel=\"" + std::string(rel) + "\" href=\"";
  const std::size_t at = body.find(open);
  if (at == std::string::npos) return {};
  const std::size_t from = at + open.size();
  return body.substr(from, body.find('"', from) - from);
}

// The base class has loaded SmallSite by the time this constructor runs; loading again replaces it
// before the test's body starts.
class TilePagesTest : public SiteAnswersTest {
 protected:
  TilePagesTest() { Load(PagedSite()); }
};

TEST_F(TilePagesTest, TheHomePageShowsTheFirstTilesAndTheRestFollowOnPagesOfTheirOwn) {
  // Five tiles, two to a page: 2, 2 and 1. The first page of tiles is the home page itself, so the
  // second leads back to /en/ and not to /en/page/1.
  const struct {
    const char* target;
    std::vector<std::string> tiles;
    const char *previous, *next, *where;
  } cases[] = {
      {"/en/", {"/en/p1", "/en/p2"}, "", "/en/page/2", "Page 1 of 3"},
      {"/en/page/2", {"/en/p3", "/en/p4"}, "/en/", "/en/page/3", "Page 2 of 3"},
      {"/en/page/3", {"/en/p5"}, "/en/page/2", "", "Page 3 of 3"},
  };
  for (const auto& c : cases) {
    for (bool hx : {false, true}) {
      SCOPED_TRACE(std::string(c.target) + (hx ? " (fragment)" : ""));
      const Response resp = Serve(c.target, hx);
      EXPECT_EQ(resp.status, 200);
      EXPECT_EQ(TileLinks(resp.body), c.tiles);
      EXPECT_EQ(PagerLink(resp.body, "prev"), c.previous);
      EXPECT_EQ(PagerLink(resp.body, "next"), c.next);
      EXPECT_NE(resp.body.find(std::string("<span>") + c.where + "</span>"), std::string::npos)
          << resp.body;
    }
  }
  // The later pages carry their number in their title, and their language
  // links lead to the same page where the other language has one.
  const Response second = Serve("/en/page/2");
  EXPECT_NE(second.body.find("<title>Paged – Page 2 of 3</title>"), std::string::npos);
  // German has a single page of tiles, so its link falls back to the home page of German.
  EXPECT_NE(second.body.find(Nav("", "/page/2")), std::string::npos) << second.body;
}

TEST_F(TilePagesTest, ALanguageWithFewerPagesAndNumbersPastTheEndAre404) {
  // German has two pages: one page of tiles, and no links between pages.
  const Response de = Serve("/de/");
  EXPECT_EQ(TileLinks(de.body), (std::vector<std::string>{"/de/p1", "/de/p2"}));
  EXPECT_EQ(de.body.find("rel=\"next\""), std::string::npos);
  // German ends at its home page and English at page 3. Number 1 has no address of its own because
  // the home page shows it, and "02" is not taken as another spelling of 2.
  for (const char* target :
       {"/de/page/2", "/en/page/4", "/en/page/1", "/en/page/02", "/en/page/x"}) {
    SCOPED_TRACE(target);
    const Response resp = Serve(target);
    EXPECT_EQ(resp.status, 404);
    // The second character of the target tells the language: "d" for /de, otherwise English.
    const std::string title = target[1] == 'd' ? "Seite nicht gefunden" : "Page not found";
    EXPECT_NE(resp.body.find(Heading(title)), std::string::npos) << resp.body;
  }
}

// A site's table answers every address under a language by one lookup, its
// own row or its folder's fallback: no route knows the pages of tiles, and
// what no row answers is the file server's.
TEST_F(TilePagesTest, TheRoutesAreWhatTheTableAnswers) {
  // The site has no tags, but the path for them is there all the same: the fallback below /tags/
  // needs a route that leads to it.
  EXPECT_EQ(std::vector<std::string>(source_->DeeperPaths().begin(), source_->DeeperPaths().end()),
            (std::vector<std::string>{"/page/{name}", "/tags/{name}"}));
  const struct {
    const char* target;
    int status;
    const char* body_has;
  } cases[] = {
      {"/en/page/3", 200, "Page 3 of 3"},           // a row of its own
      {"/de/page/3", 404, "Seite nicht gefunden"},  // the fallback of /page/
      {"/en/p5", 200, "Page 5"},
      {"/en/nothing", 404, "Page not found"},        // the fallback of /
      {"/en/page/3/x", 404, "the file server"},      // no row, no fallback
      {"/en/p5/cover.jpg", 404, "the file server"},  // a page's file
      {"/de/css/output.css", 404, "the file server"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    const Response resp = Serve(c.target, true);
    EXPECT_EQ(resp.status, c.status);
    EXPECT_NE(resp.body.find(c.body_has), std::string::npos) << resp.body;
  }
  // Only GET and HEAD are the pages'.
  EXPECT_EQ(Serve("/en/page/3", false, "POST").body, "the file server\n");
}

// The lookup of a request: its own row, else its folder's fallback, unless
// its last segment is empty; without an allocation.
TEST_F(TilePagesTest, TheBundlesLookupAllocatesNothing) {
  const page::Bundle& b = *bundle_;
  // Between the two counts only the lookups may run. The results are kept in pointers and checked
  // afterwards, because the checks could allocate themselves and spoil the count.
  const long before = testing_support::HeapAllocations();
  const page::Bundle::Row* own = b.answer("en", "/page/2");
  const page::Bundle::Row* fallback = b.answer("de", "/page/2");
  const page::Bundle::Row* top = b.answer("de", "/nothing");
  const page::Bundle::Row* none = b.answer("en", "/page/2/x");
  const page::Bundle::Row* empty_last = b.answer("en", "/page/");
  const page::Bundle::Row* other_language = b.answer("fr", "/");
  EXPECT_EQ(testing_support::HeapAllocations(), before);
  // Stops the test if one of the three is null, since the lines below read through them.
  ASSERT_TRUE(own && fallback && top);
  EXPECT_EQ(own->path, "/page/2");
  EXPECT_EQ(fallback->path, "/page/*");
  EXPECT_EQ(fallback->status, 404);
  EXPECT_EQ(top->path, "/*");
  EXPECT_FALSE(none);
  EXPECT_FALSE(empty_last);
  EXPECT_FALSE(other_language);
}

// A row's own page for the restoring of a history entry, else the whole
// page.
TEST_F(SiteAnswersTest, AHistoryRestoreGetsTheRowsPageForIt) {
  // Both bodies are copied now, from the site as first loaded, to compare them after the table
  // with the changed row has replaced it.
  const std::string whole = Serve("/en/b").body, fragment = Serve("/en/b", true).body;
  EXPECT_EQ(Serve("/en/b", true, "GET", true).body, whole);
  EXPECT_EQ(Serve("/en/b", false, "GET", true).body, whole);
  Problems problems;
  Table table = RenderSite(SmallSite(), testing::Service(), problems);
  // Gives the one row a page for restoring, short and unlike the rendered ones, so that it cannot
  // be mistaken for the whole page.
  for (Table::Row& row : table.rows())
    if (row.lang == "en" && row.path == "/b") row.restore = "<!doctype html>restored";
  Load(table);
  const Response restored = Serve("/en/b", true, "GET", true);
  EXPECT_EQ(restored.body, "<!doctype html>restored");
  // The length belongs to the page that was sent: 15 bytes for the doctype and 8 for the word
  // after it make 23.
  EXPECT_EQ(restored.length, "23");
  EXPECT_EQ(Serve("/en/b", true).body, fragment);
  EXPECT_EQ(Serve("/en/b").body, whole);
}

TEST(TilePages, TheSitemapNamesEveryPageOfTiles) {
  Problems problems;
  // Copies the page into a string, because the table is a temporary that ends with this statement.
  // The empty language finds the rows that stand outside the languages.
  const std::string map =
      RenderSite(PagedSite(), testing::Service(), problems).find("", "/sitemap.xml")->page;
  for (const char* url : {"https://paged.example/en/page/2", "https://paged.example/en/page/3"})
    EXPECT_NE(map.find(std::string("<loc>") + url + "</loc>"), std::string::npos) << url;
  // German has one page of tiles, its home page, so no numbered address of it may be listed;
  // English ends at 3.
  EXPECT_EQ(map.find("/de/page/"), std::string::npos);
  EXPECT_EQ(map.find("/en/page/4"), std::string::npos);
}

// A page's slug is its address in its language, and every link to it, its
// alias and the pages that say where it is follow it: "b", only in English,
// at /en/bees.
TEST_F(SiteAnswersTest, APageAtItsSlug) {
  Site site = SmallSite();
  // The folder stays "b" and only its address changes, so /en/b turns into an address without a
  // page. The alias set below must lead to the slug.
  site.pages[1].translations[0].slug = "bees";
  site.pages[1].aliases = {{"/old-bees", "en", "pages/b/index.en.md", 3}};
  Load(site);
  const Response page = Serve("/en/bees");
  EXPECT_EQ(page.status, 200);
  EXPECT_NE(page.body.find(Nav("", "/bees")), std::string::npos) << page.body;
  EXPECT_NE(Serve("/en/", true).body.find(Link("/en/bees", "Bees")), std::string::npos);
  // Its folder's name, in English and in German, and its slug in German.
  const std::string there =
      R"(<ul><li><a href="/en/bees" hreflang="en" lang="en">Bees</a></li></ul>)";
  // All three are 404 pages that name the one address where the page is. In English the sentence
  // differs, because there the page exists in the language and has merely another address.
  const struct {
    const char* target;
    const char* says;
  } cases[] = {
      {"/en/b", "<p>This page has another address:</p>"},
      {"/de/b", "<p>Diese Seite gibt es nicht auf Deutsch, aber hier:</p>"},
      {"/de/bees", "<p>Diese Seite gibt es nicht auf Deutsch, aber hier:</p>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    const Response resp = Serve(c.target);
    EXPECT_EQ(resp.status, 404);
    EXPECT_NE(resp.body.find(std::string(c.says) + there), std::string::npos) << resp.body;
    EXPECT_NE(resp.body.find(Nav("", "/bees")), std::string::npos);
  }
  Problems problems;
  const Table table = RenderSite(site, testing::Service(), problems);
  EXPECT_EQ(table.find("", "/old-bees")->target, "/en/bees");
  const std::string& map = table.find("", "/sitemap.xml")->page;
  EXPECT_NE(map.find("<loc>https://site.example/en/bees</loc>"), std::string::npos) << map;
  // The "<" ends the address in the sitemap. Without it the search would also find /en/bees, which
  // begins with the same characters.
  EXPECT_EQ(map.find("/en/b<"), std::string::npos) << map;
}

// The picture of a shared link: the cover's own format where that is JPEG
// or PNG, 1200 pixels wide or the widest below; none for a WebP cover.
TEST(SharedFields, TheCoversJPEGOrPNGOf1200PixelsOrTheWidestBelow) {
  Site site;
  site.config.name = "S";
  site.config.base_url = "https://s.example";
  site.languages = {"de", "en"};
  // Fills only the cover's own format, from which the shared picture is taken; the alternative
  // text is made from the uid so that the expected fields can name it.
  auto page = [](std::string uid, std::vector<PictureSet::Variant> own) {
    Site::PageFolder p;
    p.uid = uid;
    PictureSet cover;
    cover.own = std::move(own);
    p.translations = {{"en", "", uid, "", "alt of " + uid, cover, "", 0}};
    return p;
  };
  // The first cover has a variant of exactly 1200 pixels and a wider one to pass over. The second
  // stays below, so its widest, 800, is taken, and its upper-case extension must still count as
  // PNG. The third has the right width but the wrong format.
  site.pages = {
      page("jpeg",
           {{480, 240, "c-480w.jpg"}, {1200, 600, "c-1200w.jpg"}, {1600, 800, "c-1600w.jpg"}}),
      page("png", {{480, 300, "c-480w.PNG"}, {800, 500, "c-800w.PNG"}}),
      page("webp", {{480, 240, "c-480w.webp"}, {1200, 600, "c-1200w.webp"}}),
  };
  Problems problems;
  const Table table = RenderSite(site, testing::Service(), problems);
  const struct {
    const char* uid;
    std::string fields;  // "" for no picture
  } cases[] = {
      {"jpeg",
       R"(<meta property="og:image" content="https://s.example/jpeg/c-1200w.jpg">)"
       R"(<meta property="og:image:width" content="1200"><meta property="og:image:height" content="600">)"
       R"(<meta property="og:image:alt" content="alt of jpeg">)"},
      {"png",
       R"(<meta property="og:image" content="https://s.example/png/c-800w.PNG">)"
       R"(<meta property="og:image:width" content="800"><meta property="og:image:height" content="500">)"},
      {"webp", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.uid);
    const std::string& page = table.showing(c.uid, "en")->page;
    if (c.fields.empty()) {
      // Without a picture the page has no image field at all, and the card is the small "summary"
      // in place of the large one.
      EXPECT_EQ(page.find("og:image"), std::string::npos) << page;
      EXPECT_NE(page.find(R"(<meta name="twitter:card" content="summary">)"), std::string::npos);
    } else {
      EXPECT_NE(page.find(c.fields), std::string::npos) << page;
      EXPECT_NE(page.find(R"(content="summary_large_image">)"), std::string::npos);
    }
  }
}

// A tag's label in another alphabet: its page at the decoded address, as
// the server looks it up; its links as they are, and its URLs in the
// sitemap and the fields of a shared link percent-encoded.
TEST(Tags, ALabelOfAnotherAlphabet) {
  Site site = SmallSite();
  // The tag has the key "garten", the label shown to readers and the part of its address, both in
  // Cyrillic. It is defined for German alone, and the page refers to it by its key.
  site.config.tags = {{"garten", {{"de", "Сад", "сад", 1}}}};
  site.pages[0].translations[0].tags = {{"garten", 1}};
  Problems problems;
  const Table table = RenderSite(site, testing::Service(), problems);
  EXPECT_EQ(problems.text(), "");
  const Table::Row* tag = table.find("de", "/tags/сад");
  ASSERT_TRUE(tag);
  EXPECT_EQ(tag->status, 200);
  // Each Cyrillic letter is two bytes in UTF-8 and so two escapes: the first, "с", becomes %D1%81.
  // The row's own path keeps the letters, since the lookup uses the decoded address.
  EXPECT_NE(
      tag->page.find(
          R"(<meta property="og:url" content="https://site.example/de/tags/%D1%81%D0%B0%D0%B4">)"),
      std::string::npos);
  EXPECT_NE(table.showing("a", "de")->page.find(R"(rel="tag" href="/de/tags/сад">Сад</a>)"),
            std::string::npos);
  const std::string& map = table.find("", "/sitemap.xml")->page;
  EXPECT_NE(map.find("<loc>https://site.example/de/tags/%D1%81%D0%B0%D0%B4</loc>"),
            std::string::npos)
      << map;
  // English has no tags: no list of them, but the fallback below /tags/.
  EXPECT_FALSE(table.find("en", "/tags"));
  EXPECT_EQ(table.answer("en", "/tags/gardens")->status, 404);
}

}  // namespace
}  // namespace sitebuild
