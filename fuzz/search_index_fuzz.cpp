// An index's bytes as they may arrive damaged: refused as it opens, or
// searched without a read outside them (AddressSanitizer's part) and with
// results that hold together.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/check.h"
#include "internal/components/search/query.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Copied, so that a read past its end is one past a heap block's end.
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  search::Index index;
  if (search::Index::Open(bytes, index)) return 0;
  search::Searcher searcher(index);
  for (const char* q : {"garten", "fluss brü", "the river", "ga", "frost beete wasser"}) {
    const search::Results r = searcher.search(q, 1);
    FUZZ_CHECK(r.hits.size() <= r.total && r.total <= index.pages());
    std::string html;
    for (const search::Hit& h : r.hits) {
      search::AppendSnippetHtml(html, h.snippet);
      for (std::uint32_t t = h.first_tag; t < h.first_tag + h.tag_count; ++t)
        html += searcher.tag(t).label;
    }
  }
  return 0;
}
