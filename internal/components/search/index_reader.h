#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "internal/components/search/index_format.h"
#include "internal/components/search/terms.h"
#include "platform/base/error.h"

namespace search {

// A language's search index (index_format.h), read in place. Opening it
// checks its header and where its sections lie, nothing in proportion to
// its size; every read after that is checked against the bounds of its
// section, and what lies outside them reads as nothing. Read-only once
// opened: any number of threads may read it.
class Index {
 public:
  // Pages of an index that opens: its searches' working memory is sized by it.
  static constexpr std::uint32_t kMaxPages = 1 << 20;

  // Opens the index in `bytes`, which must outlive `out` unchanged; an
  // error, and `out` untouched, when they are not an index of this format.
  static base::Error Open(std::string_view bytes, Index& out);

  Language language() const { return static_cast<Language>(header_.language); }
  std::uint32_t pages() const { return header_.docs; }
  float average_length(format::Field f) const { return header_.average_length[f]; }

  // The record at `i` of its table; false past its end.
  bool doc(std::uint32_t i, format::Doc& out) const { return Record(docs_, i, out); }
  bool tag(std::uint32_t i, format::Tag& out) const { return Record(tags_, i, out); }
  bool term(std::uint32_t i, format::Term& out) const { return Record(terms_, i, out); }
  bool form(std::uint32_t i, format::Form& out) const { return Record(forms_, i, out); }
  bool skip(std::uint32_t i, format::Skip& out) const { return Record(skips_, i, out); }
  // The lengths of page `i`'s fields; false past the last page.
  bool lengths(std::uint32_t i, std::uint32_t (&out)[format::kFields]) const {
    if (i >= docs_.size() / sizeof(format::Doc)) return false;
    std::memcpy(out,
                docs_.data() + std::size_t{i} * sizeof(format::Doc) + offsetof(format::Doc, length),
                sizeof out);
    return true;
  }
  std::uint32_t tags() const { return header_.tags; }
  std::uint32_t terms() const { return header_.terms; }
  std::uint32_t forms() const { return header_.forms; }

  // The bytes a Str or a term's lists name; empty where they lie outside
  // their section.
  std::string_view str(const format::Str& s) const { return Slice(text_, s.offset, s.size); }
  std::string_view postings(const format::Term& t) const {
    return Slice(postings_, t.postings, t.postings_size);
  }
  std::string_view positions(const format::Term& t) const {
    return Slice(positions_, t.positions, t.positions_size);
  }

  // The term whose text is `text`; false when there is none.
  bool find_term(std::string_view text, std::uint32_t& id) const;
  // The first form not before `text`, byte for byte; forms() for none.
  std::uint32_t first_form(std::string_view text) const;

 private:
  template <class T>
  static bool Record(std::string_view table, std::uint32_t i, T& out) {
    if (i >= table.size() / sizeof(T)) return false;
    std::memcpy(&out, table.data() + std::size_t{i} * sizeof(T), sizeof(T));
    return true;
  }
  static std::string_view Slice(std::string_view s, std::uint32_t offset, std::uint32_t size) {
    return offset <= s.size() && size <= s.size() - offset ? s.substr(offset, size)
                                                           : std::string_view();
  }

  format::Header header_{};
  std::string_view docs_, tags_, terms_, forms_, postings_, skips_, positions_, text_;
};

}  // namespace search
