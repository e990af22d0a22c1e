// A query's whole way over the example site's index in either language:
// reading, folding, stemming, ranking and snippets, and then the server's
// search handler with the same bytes as its request's query string (q and
// page read from it) through the language prefix. The first byte chooses
// the language, the page of results and whether the partial navigation
// script asks, from the form or not; the rest is the query. The results
// hold together, a snippet is valid UTF-8 of its page's text, no longer than
// a snippet is, with whole words marked and its HTML escaped; the handler
// answers a page of results or the page past the last, in valid UTF-8
// without a control byte, and every "<" it writes opens markup of its own.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>
#include <string>
#include <string_view>

#include "fuzz/check.h"
#include "fuzz/search_site.h"
#include "internal/components/page/source.h"
#include "internal/components/search/query.h"
#include "internal/components/search/terms.h"
#include "internal/components/translate/resource.h"
#include "internal/handlers/handlesearch/resource.h"
#include "internal/templer/middleware.h"
#include "platform/http/mux.h"
#include "platform/http/testing/response_recorder.h"
#include "platform/http/testing/test_request.h"
#include "platform/log/log.h"
#include "platform/text/utf8.h"
#include "web/layouts/shell.h"
#include "web/site/search_page.h"

namespace {

struct Site {
  std::string bytes;
  search::Index index;
  std::unique_ptr<search::Searcher> searcher;
};

Site* sites[2];

// A search page whose holes each stand once in some markup, as the site
// tool writes them.
std::string ShellText(std::string_view holes) {
  std::string text = "<!doctype html>";
  for (char h : holes) text += "<p>" + layouts::Shell::Hole(h) + "</p>";
  return text;
}

struct Missing final : layouts::View {
  int status() const override { return 404; }
  base::Error document(context::Context&, http::ResponseWriter& w) const override {
    return w.write("<p>none</p>");
  }
  base::Error fragment(context::Context&, http::ResponseWriter& w) const override {
    return w.write("<p>none</p>");
  }
};

// The site's pages as far as the search asks for them: the page past the
// last results; any other address is none.
struct Pages final : page::Source {
  base::Error ShowHome(const context::Context&, const page::Show&) const override {
    return base::Error::Text("none");
  }
  base::Error ShowPage(const context::Context&, std::string_view,
                       const page::Show&) const override {
    return base::Error::Text("none");
  }
  base::Error ShowMissing(const context::Context&, const page::Show& show) const override {
    show(Missing());
    return {};
  }
};

struct Server {
  std::string shells[2][2];
  std::deque<handlesearch::Search> searches;
  Pages pages;
  http::Handler root;
};
Server* server;

struct Discard final : base::Writer {
  base::Error write(std::string_view) override { return {}; }
};

void CheckAnswer(const http::ResponseRecorder& rec) {
  FUZZ_CHECK(rec.status() == 200 || rec.status() == 404);
  const std::string& body = rec.body();
  for (std::size_t i = 0; i < body.size();) {
    const text::Rune r = text::DecodeAt(body, i);
    FUZZ_CHECK(r.value != text::kInvalid && (r.value >= 0x20 || r.value == '\n'));
    i += r.width;
  }
  for (std::size_t at = 0; (at = body.find('<', at)) != std::string::npos; ++at) {
    const char next = at + 1 < body.size() ? body[at + 1] : '\0';
    FUZZ_CHECK((next >= 'a' && next <= 'z') || next == '/' || next == '!');
  }
}

Site* Make(search::Language lang) {
  auto* s = new Site;
  FUZZ_CHECK(
      !search::WriteIndex(lang, fuzzing::ExampleSiteDocuments(search::CodeOf(lang)), s->bytes));
  FUZZ_CHECK(!search::Index::Open(s->bytes, s->index));
  s->searcher = std::make_unique<search::Searcher>(s->index);
  return s;
}

void CheckSnippet(const search::Snippet& snippet) {
  std::size_t chars = 0;
  for (const search::SnippetPiece& p : snippet.pieces) {
    FUZZ_CHECK(!p.text.empty());
    for (std::size_t i = 0; i < p.text.size();) {
      const text::Rune r = text::DecodeAt(p.text, i);
      FUZZ_CHECK(r.value != text::kInvalid);
      i += r.width;
      ++chars;
    }
    if (p.marked) {
      search::Words words(p.text);
      search::Word w;
      FUZZ_CHECK(words.next(w) && w.offset == 0 && w.length == p.text.size());
    }
  }
  FUZZ_CHECK(chars <= search::kSnippetChars);
  std::string html;
  search::AppendSnippetHtml(html, snippet);
  for (std::size_t at = 0; (at = html.find('<', at)) != std::string::npos; ++at)
    FUZZ_CHECK(html.compare(at, 6, "<mark>") == 0 || html.compare(at, 7, "</mark>") == 0);
  FUZZ_CHECK(html.find('"') == std::string::npos);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  sites[0] = Make(search::Language::kGerman);
  sites[1] = Make(search::Language::kEnglish);
  static Discard discard;
  logging::SetOutput(&discard);
  if (!std::freopen("/dev/null", "w", stdout)) return 0;
  server = new Server;
  namespace sp = site::search_page;
  for (int i = 0; i < 2; ++i) {
    handlesearch::Search& s = server->searches.emplace_back();
    s.lang = i == 0 ? "de" : "en";
    s.path = i == 0 ? "/suche" : "/search";
    s.action = "/" + s.lang + s.path;
    s.index = sites[i]->index;
    server->shells[i][0] = ShellText(sp::PageHoles(2));
    server->shells[i][1] = ShellText(sp::FragmentHoles(2));
    FUZZ_CHECK(s.page.open(server->shells[i][0]) && s.fragment.open(server->shells[i][1]));
  }
  auto mux = std::make_shared<http::ServeMux>();
  handlesearch::New(*mux, server->searches, server->pages);
  server->root = templer::Middleware(translate::New()->Middleware(http::AsHandler(mux)));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  Site& site = *sites[data[0] & 1];
  const std::uint32_t page = data[0] >> 1 & 3;  // 0 to 3: 0 and past the last are no page
  const std::string_view query(reinterpret_cast<const char*>(data + 1), size - 1);

  const search::QueryWords words = search::ReadQuery(query);
  FUZZ_CHECK(words.count <= search::kMaxQueryWords);
  for (std::size_t i = 0; i < words.count; ++i)
    FUZZ_CHECK(words.words[i].data() >= query.data() &&
               words.words[i].data() + words.words[i].size() <=
                   query.data() + search::kMaxQueryBytes);

  const search::Results r = site.searcher->search(query, page);
  FUZZ_CHECK(r.total <= site.index.pages());
  FUZZ_CHECK(r.pages == (r.total + search::kHitsPerPage - 1) / search::kHitsPerPage);
  FUZZ_CHECK(r.hits.size() <= search::kHitsPerPage);
  if (page >= 1 && page <= r.pages)
    FUZZ_CHECK(r.hits.size() == std::min<std::size_t>(search::kHitsPerPage,
                                                      r.total - (page - 1) * search::kHitsPerPage));
  else
    FUZZ_CHECK(r.hits.empty());
  for (const search::Hit& h : r.hits) {
    FUZZ_CHECK(!h.url.empty());
    CheckSnippet(h.snippet);
  }
  // The same query again: the same results, whatever the one before left.
  const std::uint32_t total = r.total;
  FUZZ_CHECK(site.searcher->search(query, 1).total == total);

  // The handler, the bytes as its query string.
  http::TestRequest req("GET", data[0] & 1 ? "/en/search" : "/de/suche");
  req.url().raw_query.assign(query);
  if (data[0] & 8) req.header().add("HX-Request", "true");
  if (data[0] & 16) req.header().add("HX-Trigger", "search");
  http::ResponseRecorder rec;
  server->root(rec, req);
  CheckAnswer(rec);
  return 0;
}
