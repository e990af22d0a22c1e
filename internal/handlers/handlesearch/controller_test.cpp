/*
 * Runs the search handler end to end against an index built in memory: a request passes the
 * middleware and the multiplexer, and the recorded answer is taken apart by its holes. The fixture
 * writes and opens the index, gives the search two shells with marked holes, and registers the
 * handler beside a stub page source. The tests then compare what each hole was filled with, and
 * see from the stub whether the request was passed on to the source.
 */
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "internal/components/page/source.h"
#include "internal/components/search/index_writer.h"
#include "internal/components/translate/resource.h"
#include "internal/handlers/handlesearch/resource.h"
#include "internal/templer/middleware.h"
#include "platform/http/mux.h"
#include "platform/http/testing/response_recorder.h"
#include "platform/http/testing/test_request.h"
#include "platform/log/testing/captured_lines.h"
#include "web/layouts/shell.h"
#include "web/site/search_page.h"

namespace handlesearch {
namespace {

// A search page whose holes stand between markers of their own, so that
// what fills each can be read back.
std::string ShellText(std::string_view holes) {
  // For the holes "tr" this gives "[t]", the hole t, "[r]", the hole r, "[end]". The closing
  // marker gives the last hole an end that HandlerTest::Hole can find.
  std::string text;
  for (char h : holes) text += std::string("[") + h + "]" + layouts::Shell::Hole(h);
  return text + "[end]";
}

// The stub's answer for a page it does not have. Its fixed text, the same for document and
// fragment, can't be mistaken for a filled search shell.
class Missing final : public layouts::View {
 public:
  int status() const override { return 404; }
  base::Error document(context::Context&, http::ResponseWriter& w) const override {
    return w.write("missing");
  }
  base::Error fragment(context::Context&, http::ResponseWriter& w) const override {
    return w.write("missing");
  }
};

class Pages final : public page::Source {
 public:
  base::Error ShowHome(const context::Context&, const page::Show&) const override {
    return base::Error::Text("none");
  }
  base::Error ShowPage(const context::Context&, std::string_view uid,
                       const page::Show& show) const override {
    // Copied into a string, as the view points into the request's path, which is gone by the time
    // a test looks. The vector is mutable because ShowPage is const.
    asked.emplace_back(uid);
    show(Missing());
    return {};
  }
  base::Error ShowMissing(const context::Context&, const page::Show& show) const override {
    show(Missing());
    return {};
  }
  mutable std::vector<std::string> asked;
};

// Twelve German pages about a garden, the newest first where they rank
// alike, each with a tag; the handler over their index.
class HandlerTest : public ::testing::Test {
 protected:
  // The searches are complete before the handler is made over them, and the handler keeps
  // references to searches_ and pages_, so both are members that last as long as root_.
  HandlerTest() {
    std::vector<search::Document> docs;
    for (int i = 0; i < 12; ++i) {
      search::Document d;
      d.url = "/de/p" + std::to_string(i);
      // The angle brackets show whether a title is escaped on its way into the results.
      d.title = "Seite <" + std::to_string(i) + ">";
      // Months run from 1 to 9 and start again, days from 10 to 19: i = 8 gives 2026-09-18, i = 9
      // gives 2026-01-19. So p8 alone is of September and is the newest.
      d.date = "2026-0" + std::to_string(1 + i % 9) + "-1" + std::to_string(i % 10);
      d.body = "Im Garten wächst der Kürbis.";
      d.tags.push_back(
          {i % 2 ? "Gärten & Flüsse" : "Kürbis", "/de/tags/t" + std::to_string(i % 2)});
      docs.push_back(d);
    }
    // A base::Error tests true when something failed, hence EXPECT_FALSE for success.
    EXPECT_FALSE(search::WriteIndex(search::Language::kGerman, docs, index_bytes_));
    Search& s = searches_.emplace_back();
    s.lang = "de";
    s.path = "/suche";
    s.action = "/de/suche";
    EXPECT_FALSE(search::Index::Open(index_bytes_, s.index));
    namespace sp = site::search_page;
    page_ = ShellText(sp::PageHoles(2));
    fragment_ = ShellText(sp::FragmentHoles(2));
    EXPECT_TRUE(s.page.open(page_) && s.fragment.open(fragment_));
    auto mux = std::make_shared<http::ServeMux>();
    New(*mux, searches_, pages_);
    // Handler::search picks the search by the language and local path that templer::Find reads
    // from the context, so the multiplexer has to be called through the middleware.
    root_ = templer::Middleware(translate::New()->Middleware(http::AsHandler(mux)));
  }

  struct Answer {
    int status;
    std::string body;
  };
  Answer Get(std::string_view target, bool hx = false) {
    http::TestRequest r("GET", target);
    if (hx) r.header().add("HX-Request", "true");
    http::ResponseRecorder rec;
    root_(rec, r);
    return {rec.status(), rec.body()};
  }
  // What the hole `name` was filled with.
  static std::string Hole(const std::string& body, char name) {
    const std::string open = std::string("[") + name + "]";
    const std::size_t at = body.find(open);
    // Tells a hole that the shell lacks from one that was filled with nothing, which gives "".
    if (at == std::string::npos) return "(none)";
    const std::size_t from = at + open.size();
    // Reads up to the next marker, so a filling that itself held a "[" would be cut short there.
    return body.substr(from, body.find('[', from) - from);
  }

  logging::testing::CapturedLines log_;
  // Declared before searches_, so destroyed after it: the index and the shells are opened on these
  // bytes.
  std::string index_bytes_, page_, fragment_;
  std::deque<Search> searches_;
  Pages pages_;
  http::Handler root_;
};

// Twelve documents match and a page holds ten, so page 1 shows ten hits, page 2 the other two, and
// page 3 lies past the last and is answered by ShowMissing.
TEST_F(HandlerTest, TenHitsToAPageWithTheirDatesTagsAndTheLinksBetweenThePages) {
  const Answer first = Get("/de/suche?q=Garten+K%C3%BCrbis");
  EXPECT_EQ(first.status, 200);
  EXPECT_EQ(Hole(first.body, 't'), "Garten Kürbis – Suche");
  EXPECT_EQ(Hole(first.body, 'q'), "Garten Kürbis");
  EXPECT_EQ(Hole(first.body, 'u'), "?q=Garten+K%C3%BCrbis");
  const std::string results = Hole(first.body, 'r');
  EXPECT_TRUE(
      results.starts_with(R"(<p class="search-count">12 Ergebnisse für „Garten Kürbis“</p>)"))
      << results;
  // The newest first where they rank alike: p8 is of September.
  EXPECT_NE(
      results.find(
          R"(<ol class="search-hits"><li><h2><a href="/de/p8">Seite &lt;8&gt;</a></h2>)"
          R"(<p class="search-date"><time datetime="2026-09-18">18. September 2026</time></p>)"
          R"(<ul class="search-tags" aria-label="Schlagwörter"><li><a href="/de/tags/t0">Kürbis</a></li></ul>)"
          R"(<p>Im <mark>Garten</mark> wächst der <mark>Kürbis</mark>.</p></li>)"),
      std::string::npos)
      << results;
  EXPECT_NE(results.find(R"(<a href="/de/tags/t1">Gärten &amp; Flüsse</a>)"), std::string::npos);
  std::size_t hits = 0;
  // The step of one past each match keeps find from returning the same place for ever.
  for (std::size_t at = 0; (at = results.find("<li><h2>", at)) != std::string::npos; ++at) ++hits;
  EXPECT_EQ(hits, 10u);
  // The address is percent-encoded first and then escaped as HTML, so the "&" before page reads
  // "&amp;".
  EXPECT_NE(results.find(R"(<a rel="next" href="/de/suche?q=Garten+K%C3%BCrbis&amp;page=2")"),
            std::string::npos)
      << results;
  EXPECT_NE(results.find("Seite 1 von 2"), std::string::npos);

  const Answer second = Get("/de/suche?q=Garten+K%C3%BCrbis&page=2");
  const std::string rest = Hole(second.body, 'r');
  hits = 0;
  for (std::size_t at = 0; (at = rest.find("<li><h2>", at)) != std::string::npos; ++at) ++hits;
  EXPECT_EQ(hits, 2u);
  // PageAddress leaves the page parameter out for page 1, so the closing quote follows the query
  // directly.
  EXPECT_NE(rest.find(R"(<a rel="prev" href="/de/suche?q=Garten+K%C3%BCrbis")"), std::string::npos)
      << rest;
  EXPECT_EQ(rest.find(R"(rel="next")"), std::string::npos);
  EXPECT_EQ(Get("/de/suche?q=Garten&page=3").status, 404);
}

TEST_F(HandlerTest, TheFragmentBringsTheFormAlongUnlessTheFormAskedForIt) {
  const Answer fragment = Get("/de/suche?q=Garten", true);
  EXPECT_TRUE(fragment.body.starts_with("[t]Garten – Suche[u]"));
  EXPECT_NE(Hole(fragment.body, 'f').find(R"(action="/de/suche")"), std::string::npos);
  EXPECT_NE(Hole(fragment.body, 'f').find(R"(hx-swap-oob="true")"), std::string::npos);
  EXPECT_NE(Hole(fragment.body, 'f').find(R"(value="Garten")"), std::string::npos);
  // Built by hand, as Get can add only HX-Request. HX-Trigger with the value "search" is what
  // makes the handler pass no form.
  http::TestRequest r("GET", "/de/suche?q=Garten",
                      {{"HX-Request", "true"}, {"HX-Trigger", "search"}});
  http::ResponseRecorder rec;
  root_(rec, r);
  // Empty and not "(none)": the fragment still has the hole, but nothing was written into it.
  EXPECT_EQ(Hole(rec.body(), 'f'), "");
}

// The search of a language that the request is not in: the source's page
// at that address, which says there is none.
TEST_F(HandlerTest, AnotherLanguagesAddressIsTheSourcesPage) {
  // Only a German search exists, so none fits the language en, and the handler asks the source for
  // the local path without its slash, "suche". The 404 is the status of Missing.
  const Answer en = Get("/en/suche?q=Garten");
  EXPECT_EQ(en.status, 404);
  EXPECT_EQ(en.body, "missing");
  EXPECT_EQ(pages_.asked, std::vector<std::string>{"suche"});
}

}  // namespace
}  // namespace handlesearch
