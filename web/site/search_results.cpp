/*
 * Renders one page of search results: a sentence with the count, an ordered list of hits, then the
 * pager. The class's body picks a translated pattern by the total and has WriteCount fill it, then
 * hands each hit to WriteHit. Texts are held raw and escaped only as they are written, so a caller
 * must not escape them beforehand.
 */
#include "web/site/search_results.h"

#include <charconv>

#include "internal/components/translate/context.h"

namespace site {

namespace {

// A text of the language with "{count}" and "{query}" filled in, escaped.
void WriteCount(html::Out& out, std::string_view pattern, std::uint32_t count,
                std::string_view query) {
  // A 32-bit count has at most 10 digits (4294967295), so the conversion always fits and its error
  // code needs no check.
  char digits[12];
  const std::string_view number(digits,
                                std::to_chars(digits, digits + sizeof digits, count).ptr - digits);
  while (!pattern.empty()) {
    const std::size_t open = pattern.find('{');
    // Without a brace, open is npos and substr yields the whole rest, so the text is written
    // before the return.
    out << html::Text(pattern.substr(0, open));
    if (open == std::string_view::npos) return;
    pattern.remove_prefix(open);
    if (pattern.starts_with("{count}")) {
      out << html::Text(number);
      pattern.remove_prefix(7);
    } else if (pattern.starts_with("{query}")) {
      // The query goes straight to the output and is not scanned again, so a search for "{count}"
      // shows those characters, not the number.
      out << html::Text(query);
      pattern.remove_prefix(7);
    } else {
      // A brace that starts neither placeholder is plain text. Dropping this one character keeps
      // the loop moving; otherwise it would find the same brace forever.
      out << html::Text("{");
      pattern.remove_prefix(1);
    }
  }
}

void WriteHit(html::Out& out, const SearchResults::Hit& hit, std::string_view tags_label) {
  out << R"(<li><h2><a href=")" << html::URL(hit.href) << R"(">)" << html::Text(hit.title)
      << R"(</a></h2>)";
  if (!hit.date.iso.empty()) out << R"(<p class="search-date">)" << Dates(hit.date) << R"(</p>)";
  if (!hit.tags.empty()) {
    out << R"(<ul class="search-tags" aria-label=")" << html::Text(tags_label) << R"(">)";
    for (const SearchResults::Tag& t : hit.tags)
      out << R"(<li><a href=")" << html::URL(t.href) << R"(">)" << html::Text(t.label)
          << R"(</a></li>)";
    out << R"(</ul>)";
  }
  out << R"(<p>)";
  if (hit.cut_before) out << R"(…)";
  for (const SearchResults::Piece& p : hit.snippet) {
    if (p.marked)
      out << R"(<mark>)" << html::Text(p.text) << R"(</mark>)";
    else
      out << html::Text(p.text);
  }
  if (hit.cut_after) out << R"(…)";
  out << R"(</p></li>)";
}

}  // namespace

void SearchResults::body(html::Out& out) const {
  if (page_.query.empty()) return;
  const context::Context& ctx = out.context();
  out << R"(<p class="search-count">)";
  if (page_.total == 0)
    WriteCount(out, translate::Text(ctx, "search.none"), 0, page_.query);
  else
    WriteCount(out,
               translate::Text(ctx, page_.total == 1 ? "search.count.one" : "search.count.other"),
               page_.total, page_.query);
  out << R"(</p>)";
  // The total counts matches over all pages of results, so hits can be empty while it is not zero;
  // the sentence then stands without a list or pager.
  if (page_.hits.empty()) return;
  const std::string_view tags_label = translate::Text(ctx, "search.tags");
  out << R"(<ol class="search-hits">)";
  for (const Hit& hit : page_.hits) WriteHit(out, hit, tags_label);
  out << R"(</ol>)";
  if (page_.pager) out << *page_.pager;
}

}  // namespace site
