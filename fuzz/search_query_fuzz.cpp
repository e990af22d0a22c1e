// A query's whole way over the example site's index in either language:
// reading, folding, stemming, ranking and snippets. The first byte chooses
// the language and the page of results, the rest is the query. The results
// hold together, and a snippet is valid UTF-8 of its page's text, no longer
// than a snippet is, with whole words marked and its HTML escaped.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "fuzz/check.h"
#include "fuzz/search_site.h"
#include "internal/components/search/query.h"
#include "internal/components/search/terms.h"
#include "platform/text/utf8.h"

namespace {

struct Site {
  std::string bytes;
  search::Index index;
  std::unique_ptr<search::Searcher> searcher;
};

Site* sites[2];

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
  return 0;
}
