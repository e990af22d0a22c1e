/*
 * Opens an index by checking its header and sections, then finds terms and forms in it by binary
 * search. Open points one view at each section, and the record accessors read through those views,
 * so the bytes are never copied as a whole. Both searches rely on tables sorted byte for byte,
 * which Open does not check.
 */
#include "internal/components/search/index_reader.h"

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace search {

static_assert(std::endian::native == std::endian::little, "the index is read in place");

base::Error Index::Open(std::string_view bytes, Index& out) {
  auto damaged = [](const char* what) {
    return base::Error::Text(std::string("search index: ") + what);
  };
  format::Header h;
  if (bytes.size() < sizeof h ||
      std::memcmp(bytes.data(), format::kMagic, sizeof format::kMagic) != 0)
    return damaged("not a search index");
  // Copied out, since the bytes may not be aligned for a Header.
  std::memcpy(&h, bytes.data(), sizeof h);
  if (h.version != format::kVersion)
    return base::Error::Text("search index: format version " + std::to_string(h.version) +
                             ", this server reads version " + std::to_string(format::kVersion));
  if (h.header_size != sizeof h || h.size != bytes.size()) return damaged("cut short or too long");
  if (h.language > static_cast<std::uint8_t>(Language::kEnglish))
    return damaged("an unknown language");
  if (h.docs > kMaxPages) return damaged("too many pages");
  // The isfinite test also catches NaN, for which a < 0 is false.
  for (float a : h.average_length)
    if (!std::isfinite(a) || a < 0) return damaged("a field's average length is no length");
  Index index;
  index.header_ = h;
  struct {
    const format::Section& section;
    std::string_view& view;
    std::uint64_t records, record_size;  // records 0: a section of bytes
  } const sections[] = {
      {h.doc_table, index.docs_, h.docs, sizeof(format::Doc)},
      {h.tag_table, index.tags_, h.tags, sizeof(format::Tag)},
      {h.term_table, index.terms_, h.terms, sizeof(format::Term)},
      {h.form_table, index.forms_, h.forms, sizeof(format::Form)},
      {h.postings, index.postings_, 0, 0},
      {h.skip_table, index.skips_, h.skips, sizeof(format::Skip)},
      {h.positions, index.positions_, 0, 0},
      {h.text, index.text_, 0, 0},
  };
  for (const auto& s : sections) {
    // The offset is checked first, so the subtraction cannot wrap, as offset + size could in 32
    // bits. With 1000 bytes, offset 900 and size 200, 200 > 100 is refused.
    if (s.section.offset < sizeof h || s.section.offset > bytes.size() ||
        s.section.size > bytes.size() - s.section.offset)
      return damaged("a section outside the index");
    // The product is taken in 64 bits: 134217728 terms of 32 bytes would be 0 in 32 bits and match
    // an empty section.
    if (s.record_size && s.section.size != s.records * s.record_size)
      return damaged("a table of the wrong size");
    s.view = bytes.substr(s.section.offset, s.section.size);
  }
  // Assigned only after the last check, so a failure leaves out as it was.
  out = index;
  return {};
}

bool Index::find_term(std::string_view text, std::uint32_t& id) const {
  std::uint32_t lo = 0, hi = terms();
  format::Term t;
  while (lo < hi) {
    const std::uint32_t mid = lo + (hi - lo) / 2;
    if (!term(mid, t)) return false;
    const int c = str(t.text).compare(text);
    if (c == 0) {
      id = mid;
      return true;
    }
    if (c < 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  return false;
}

// A lower bound: among "garden", "gardening" and "gardens", "gardeni" gives 1. A record that
// cannot be read ends the search as if no form matched.
std::uint32_t Index::first_form(std::string_view text) const {
  std::uint32_t lo = 0, hi = forms();
  format::Form f;
  while (lo < hi) {
    const std::uint32_t mid = lo + (hi - lo) / 2;
    if (!form(mid, f)) return forms();
    if (str(f.text) < text)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

}  // namespace search
