/*
 * Builds a small German index of two pages in memory and checks it from three sides: it reads back
 * as it was written, wrong dates are refused at writing, and damaged bytes are refused at opening
 * or can still be searched. The reading tests all start from the same written bytes and change
 * only copies of them. The last test goes on through the searcher to the snippet HTML, so it
 * covers the path from the writer to a shown hit.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "internal/components/search/index_format.h"
#include "internal/components/search/index_reader.h"
#include "internal/components/search/index_writer.h"
#include "internal/components/search/query.h"

namespace search {
namespace {

// The first page fills every field. The second has no date, tags, headings, description or code,
// and its body holds a double space, a tab and a blank line, so empty fields and the joining of
// spaces are both met.
std::vector<Document> Docs() {
  return {
      {"/de/garden",
       "Der Garten",
       "2026-10-01",
       {{"Garten", "/de/tags/garten"}},
       "Beete im Herbst",
       "Notizen aus dem Garten.",
       "Im Herbst werden die Gärten still.",
       "make seeds"},
      {"/de/river", "Am Fluss", "", {}, "", "", "Über die Brücke  gehen\twir\n\nzum Fluss.", ""},
  };
}

std::string Written() {
  std::string bytes;
  // An Error is true when there is one, so false means the index was written.
  EXPECT_FALSE(WriteIndex(Language::kGerman, Docs(), bytes));
  return bytes;
}

TEST(IndexTest, ReadsWhatWasWritten) {
  const std::string bytes = Written();
  Index index;
  ASSERT_FALSE(Index::Open(bytes, index));
  EXPECT_EQ(index.language(), Language::kGerman);
  EXPECT_EQ(index.pages(), 2u);
  format::Doc d;
  ASSERT_TRUE(index.doc(1, d));
  EXPECT_FALSE(index.doc(2, d));
  // Page 0 is read again after the failed read of page 2, as `d` is reused and the checks below
  // need its record.
  ASSERT_TRUE(index.doc(0, d));
  EXPECT_EQ(index.str(d.url), "/de/garden");
  EXPECT_EQ(index.str(d.date), "2026-10-01");
  EXPECT_EQ(d.day, 20261001u);
  format::Tag t;
  ASSERT_TRUE(index.tag(d.first_tag, t));
  EXPECT_EQ(index.str(t.url), "/de/tags/garten");
  ASSERT_TRUE(index.doc(1, d));
  // Spaces are stored as one.
  EXPECT_EQ(index.str(d.stored[format::kBody]), "Über die Brücke gehen wir zum Fluss.");
  EXPECT_EQ(d.length[format::kBody], 7u);
  std::uint32_t id;
  EXPECT_TRUE(index.find_term("gart", id));  // Garten, Gärten
  // Only the stem is a term; whole words are kept apart, as forms that lead to it.
  EXPECT_FALSE(index.find_term("garten", id));
}

TEST(IndexTest, RefusesAWrongDate) {
  std::vector<Document> docs = Docs();
  std::string bytes;
  // In order: nine characters instead of ten, a month past 12, ten characters with a digit where
  // the first dash belongs, and slashes for dashes.
  for (const char* date : {"2026-1-01", "2026-13-01", "26-10-01xx", "2026/10/01"}) {
    docs[0].date = date;
    EXPECT_TRUE(WriteIndex(Language::kGerman, docs, bytes)) << date;
  }
}

// Changes a field of the header of `bytes`.
template <class T>
std::string WithHeader(std::string bytes, std::size_t offset, T value) {
  // The size of T decides how many bytes change, so callers name T where a bare literal would be
  // an int.
  std::memcpy(bytes.data() + offset, &value, sizeof value);
  return bytes;
}

TEST(IndexTest, RefusesADamagedIndex) {
  const std::string good = Written();
  using H = format::Header;
  // A section is an offset followed by a size, so `text + 4` strikes the size of the text section,
  // while `postings` strikes an offset.
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"a header cut short", good.substr(0, sizeof(H) - 1)},
      {"cut short", good.substr(0, good.size() - 1)},
      {"longer", good + "x"},
      {"another magic", WithHeader(good, 0, 'X')},
      {"another version", WithHeader<std::uint32_t>(good, offsetof(H, version), 2)},
      {"another header size", WithHeader<std::uint32_t>(good, offsetof(H, header_size), 64)},
      {"an unknown language", WithHeader<std::uint8_t>(good, offsetof(H, language), 9)},
      {"too many pages", WithHeader<std::uint32_t>(good, offsetof(H, docs), 3)},
      {"a section outside", WithHeader<std::uint32_t>(good, offsetof(H, text) + 4, 1u << 30)},
      {"a section in the header", WithHeader<std::uint32_t>(good, offsetof(H, postings), 8)},
      {"a table of the wrong size", WithHeader<std::uint32_t>(good, offsetof(H, terms), 1)},
      {"no average", WithHeader<float>(good, offsetof(H, average_length), NAN)},
  };
  for (const auto& c : cases) {
    Index index;
    EXPECT_TRUE(Index::Open(c.bytes, index)) << c.what;
  }
}

// Every byte of an index changed, one at a time: it is refused, or its
// searches read only within it (as AddressSanitizer sees in its build).
TEST(IndexTest, ADamagedIndexIsNeverReadOutOfBounds) {
  const std::string good = Written();
  int opened = 0;
  for (std::size_t i = 0; i < good.size(); ++i) {
    for (unsigned char b : {0x00, 0x7F, 0xFF}) {
      std::string bytes = good;
      bytes[i] = static_cast<char>(b);
      Index index;
      // A refusal is a good outcome here; only what opens has to survive the searches.
      if (Index::Open(bytes, index)) continue;
      ++opened;
      Searcher searcher(index);
      for (const char* q : {"Garten", "Brü", "die", "gärten herbst", "zum"}) {
        const Results r = searcher.search(q, 1);
        std::string html;
        // Snippets and labels are copied into `html` so that the bytes they point to are really
        // read.
        for (const Hit& h : r.hits) {
          AppendSnippetHtml(html, h.snippet);
          for (std::uint32_t t = h.first_tag; t < h.first_tag + h.tag_count; ++t)
            html += searcher.tag(t).label;
        }
        EXPECT_LE(r.hits.size(), r.total);
      }
    }
  }
  // Without this the test would also pass if every copy were refused and no search ever ran.
  EXPECT_GT(opened, 0);
}

}  // namespace
}  // namespace search
