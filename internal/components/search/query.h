#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "internal/components/search/index_format.h"
#include "internal/components/search/index_reader.h"
#include "internal/components/search/snippet.h"
#include "internal/components/search/terms.h"

// A query over a language's search index: its words folded and stemmed as
// the pages' words were (terms.h), every word required, the last one also
// as the start of a longer word while it is typed, the pages ranked by
// BM25F and shown ten to a page of results.
namespace search {

// What of a query counts: its first 200 bytes, cut at a character's
// boundary, and of those the first 12 words.
inline constexpr std::size_t kMaxQueryBytes = 200;
inline constexpr std::size_t kMaxQueryWords = 12;
// The last word matches as a prefix from this many characters on, as typed.
inline constexpr std::size_t kMinPrefixChars = 2;
// Of the words a prefix starts, the ones in the most pages count.
inline constexpr std::size_t kMaxPrefixTerms = 16;
inline constexpr std::uint32_t kHitsPerPage = 10;

// The ranking: BM25F, each field's term frequency weighted and normalized
// by the field's length before one saturation; a word found only as a
// prefix counts kPrefixWeight of a whole one. Ties: the newer page first,
// undated pages after dated ones, then the order the pages were written.
inline constexpr float kFieldWeights[format::kFields] = {
    5.0f,  // title
    3.0f,  // headings
    3.0f,  // tags
    2.0f,  // description
    1.0f,  // body
    0.5f,  // code
};
inline constexpr float kK1 = 1.2f;
inline constexpr float kB = 0.75f;
inline constexpr float kPrefixWeight = 0.8f;

// The words of a query that count, as views into it.
struct QueryWords {
  std::string_view words[kMaxQueryWords];
  std::size_t count = 0;
};
QueryWords ReadQuery(std::string_view query);

// A page that matched, as its hit shows it; views into the index.
struct Hit {
  std::string_view url;  // "/de/garden"
  std::string_view title;
  std::string_view date;                       // "2026-11-18", empty for none
  std::uint32_t first_tag = 0, tag_count = 0;  // Searcher::tag
  Snippet snippet;
};

struct Results {
  std::uint32_t total = 0;    // pages that match: "n results for …"
  std::uint32_t page = 0;     // as asked, from 1
  std::uint32_t pages = 0;    // pages of results
  std::span<const Hit> hits;  // empty when `page` is past the last
};

struct TagView {
  std::string_view label;
  std::string_view url;
};

// Answers queries over one index, one at a time: one for each thread. Its
// working memory is made with it, in proportion to the index's pages, and
// a search allocates nothing.
class Searcher {
 public:
  explicit Searcher(const Index& index);
  ~Searcher();
  Searcher(const Searcher&) = delete;
  Searcher& operator=(const Searcher&) = delete;

  // Page `page` (from 1) of the results of `query`; valid until the next search.
  Results search(std::string_view query, std::uint32_t page);

  // Tag `i` of a hit's tags, first_tag to first_tag + tag_count.
  TagView tag(std::uint32_t i) const;

 private:
  struct Memory;
  const Index& index_;
  std::unique_ptr<Memory> m_;
};

}  // namespace search
