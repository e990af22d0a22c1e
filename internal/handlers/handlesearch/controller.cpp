#include "internal/handlers/handlesearch/controller.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <memory>
#include <string>

#include "internal/components/page/answer.h"
#include "internal/components/search/query.h"
#include "internal/components/translate/context.h"
#include "internal/components/translate/dates.h"
#include "internal/handlers/handlesearch/request.h"
#include "internal/templer/middleware.h"
#include "platform/html/component.h"
#include "web/layouts/render.h"
#include "web/site/pager.h"
#include "web/site/search_form.h"
#include "web/site/search_page.h"
#include "web/site/search_results.h"

namespace handlesearch {

namespace {

namespace sp = site::search_page;

// The tags a page of results shows, all its hits' together; more are cut.
constexpr std::size_t kMaxTags = 128;

// What one thread keeps for the searches it answers: a Searcher for each
// language it met, and the room of a page of results, made once, so that
// a request allocates nothing of its own. A Searcher is known by the
// handler it searches for and the search's place in that handler's.
struct Workspace {
  struct Slot {
    std::uint64_t key = 0;  // 0: none
    std::unique_ptr<search::Searcher> searcher;
  };
  Slot slots[4];
  site::SearchResults::Hit hits[search::kHitsPerPage];
  site::SearchResults::Piece pieces[search::kHitsPerPage][search::kMaxSnippetPieces];
  site::SearchResults::Tag tags[kMaxTags];
  std::string query_in_url, previous, next;

  Workspace() {
    for (std::string* s : {&query_in_url, &previous, &next}) s->reserve(1024);
  }

  // The Searcher of `s`, known by `key`, on this thread; a search met
  // after as many others takes the place of the one met first.
  search::Searcher& searcher(std::uint64_t key, const Search& s) {
    for (Slot& slot : slots)
      if (slot.key == key) return *slot.searcher;
    std::rotate(std::begin(slots), std::end(slots) - 1, std::end(slots));
    slots[0] = {key, std::make_unique<search::Searcher>(s.index)};
    return *slots[0].searcher;
  }
};

Workspace& ThreadWorkspace() {
  thread_local std::unique_ptr<Workspace> w;
  if (!w) w = std::make_unique<Workspace>();
  return *w;
}

// What a request fills the holes of the search page with.
struct Fill {
  std::string_view query;         // as it counted
  std::string_view name;          // of the search, "Suche"
  std::string_view query_in_url;  // "?q=…", or ""
  const html::Component* form;    // in the fragment; null for none
  const html::Component& results;
};

// A shell of the search page with its holes filled.
class Filled final : public html::Template {
 public:
  Filled(const layouts::Shell& shell, const Fill& fill) : shell_(shell), fill_(fill) {}

 private:
  void body(html::Out& out, const html::Component&) const override {
    for (const layouts::Shell::Piece& piece : shell_.pieces()) {
      out << html::Raw(piece.markup);
      switch (piece.hole) {
        case sp::kTitle:
          if (!fill_.query.empty()) out << html::Text(fill_.query) << " – ";
          out << html::Text(fill_.name);
          break;
        case sp::kQuery:
          out << html::Text(fill_.query);
          break;
        case sp::kQueryInURL:
          out << html::Text(fill_.query_in_url);
          break;
        case sp::kForm:
          if (fill_.form) out << *fill_.form;
          break;
        case sp::kResults:
          out << fill_.results;
          break;
        default:
          break;
      }
    }
  }
  const layouts::Shell& shell_;
  const Fill& fill_;
};

class SearchView final : public layouts::View {
 public:
  SearchView(const Search& search, const Fill& fill) : search_(search), fill_(fill) {}

  base::Error document(context::Context& ctx, http::ResponseWriter& w) const override {
    return answer(search_.page, ctx, w);
  }
  base::Error fragment(context::Context& ctx, http::ResponseWriter& w) const override {
    return answer(search_.fragment, ctx, w);
  }

 private:
  base::Error answer(const layouts::Shell& shell, const context::Context& ctx,
                     http::ResponseWriter& w) const {
    w.header().set("Content-Type", "text/html; charset=utf-8");
    return Filled(shell, fill_).render(ctx, w);
  }
  const Search& search_;
  const Fill& fill_;
};

// The address of page `number` of the results: "/de/suche?q=…&page=2".
void PageAddress(std::string& out, const Search& s, std::string_view query_in_url,
                 std::uint32_t number) {
  out.assign(s.action).append(query_in_url);
  if (number == 1) return;
  char digits[12];
  const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
  out.append("&page=").append(digits, end);
}

// A hit's date, "2026-11-18", as its day; false for none.
bool Day(std::string_view iso, int& year, int& month, int& day) {
  if (iso.size() != 10) return false;
  auto number = [&](std::size_t at, std::size_t n, int& v) {
    return std::from_chars(iso.data() + at, iso.data() + at + n, v).ptr == iso.data() + at + n;
  };
  return number(0, 4, year) && number(5, 2, month) && number(8, 2, day) && month >= 1 &&
         month <= 12;
}

std::atomic<std::uint64_t> handlers{0};

}  // namespace

Handler::Handler(const std::deque<Search>& searches, const page::Source& pages)
    : searches_(searches), pages_(pages), serial_(++handlers) {}

void Handler::search(http::ResponseWriter& w, const http::Request& r) const {
  const context::Context& ctx = r.context();
  const templer::RequestPath* where = templer::Find(ctx);
  const auto it = std::find_if(searches_.begin(), searches_.end(), [&](const Search& s) {
    return where && s.lang == where->lang && s.path == where->local;
  });
  if (it == searches_.end()) {
    // Another language's search: what the source has at that address.
    const std::string_view local = where ? where->local : std::string_view();
    if (pages_.ShowPage(ctx, local.substr(local.empty() ? 0 : 1), page::Answer(w, r)))
      w.write_header(500);
    return;
  }
  const Search& s = *it;
  const std::uint64_t key = serial_ << 8 | static_cast<std::uint64_t>(it - searches_.begin());

  QueryBuffer buffer;
  const Request q = ReadRequest(r.url ? std::string_view(r.url->raw_query) : "", buffer);
  Workspace& ws = ThreadWorkspace();
  search::Results results;
  search::Searcher* searcher = nullptr;  // the one that found the hits, if any
  if (q.page != 0 && !q.query.empty()) {
    searcher = &ws.searcher(key, s);
    results = searcher->search(q.query, q.page);
  }
  // Page 1 of a query answers even when nothing matches; no page past it.
  if (q.page == 0 || (q.page > 1 && q.page > results.pages)) {
    if (pages_.ShowMissing(ctx, page::Answer(w, r))) w.write_header(500);
    return;
  }

  translate::LongDate dates[search::kHitsPerPage] = {};
  std::size_t tags = 0;
  for (std::size_t i = 0; i < results.hits.size(); ++i) {
    const search::Hit& hit = results.hits[i];
    site::SearchResults::Hit& shown = ws.hits[i];
    shown = {hit.url, hit.title, {}, {}, {}, hit.snippet.cut_before, hit.snippet.cut_after};
    int year, month, day;
    if (Day(hit.date, year, month, day)) {
      dates[i] = translate::LongDate(ctx, year, month, day);
      shown.date = {hit.date, dates[i].text()};
    }
    const std::size_t first_tag = tags;
    for (std::uint32_t t = 0; t < hit.tag_count && tags < kMaxTags; ++t) {
      const search::TagView tag = searcher->tag(hit.first_tag + t);
      ws.tags[tags++] = {tag.label, tag.url};
    }
    shown.tags = {ws.tags + first_tag, tags - first_tag};
    const std::size_t pieces = std::min(hit.snippet.pieces.size(), search::kMaxSnippetPieces);
    for (std::size_t p = 0; p < pieces; ++p)
      ws.pieces[i][p] = {hit.snippet.pieces[p].text, hit.snippet.pieces[p].marked};
    shown.snippet = {ws.pieces[i], pieces};
  }

  ws.query_in_url.clear();
  AppendQueryParameter(ws.query_in_url, q.query);
  const std::uint32_t page = q.page, pages = results.pages;
  PageAddress(ws.previous, s, ws.query_in_url, page - 1);
  PageAddress(ws.next, s, ws.query_in_url, page + 1);
  const site::Pager pager(page > 1 ? std::string_view(ws.previous) : "",
                          page < pages ? std::string_view(ws.next) : "", static_cast<int>(page),
                          static_cast<int>(pages));
  const site::SearchResults shown(
      {q.query, results.total, {ws.hits, results.hits.size()}, pages > 1 ? &pager : nullptr});
  // A fragment that the form asked for leaves the form as it is, its query
  // being typed; any other brings the form of its language along.
  const site::SearchForm form(s.action, html::Text(q.query), true);
  const bool from_form = r.header && r.header->get("HX-Trigger") == "search";
  const Fill fill{q.query, translate::Text(ctx, "search.title"), ws.query_in_url,
                  from_form ? nullptr : &form, shown};
  w.header().add("Vary", "HX-Trigger");
  layouts::Render(ctx, w, r, SearchView(s, fill));
}

}  // namespace handlesearch
