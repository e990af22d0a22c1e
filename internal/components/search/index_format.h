#pragma once

#include <cstdint>

// The search index of one language of a site: made by the site tool when
// the site is built (index_writer.h), read in place by the server
// (index_reader.h), which checks only its header and the bounds of its
// sections as it opens it and every offset and length as it reads them, so
// that a damaged index is refused or reads as fewer matches, never out of
// bounds. Integers are little-endian; a Str's offset counts from the start
// of the text section, every other offset from the start of its section.
//
//   Header     magic, format version, size, language, counts, each field's
//              average length, the sections
//   docs       Doc[docs]: per page what a hit shows, its fields' lengths
//              and the stored text of its fields, in the order written
//   tags       Tag[tags]: the pages' tags, each page's together
//   terms      Term[terms]: the terms (stems), sorted byte for byte
//   forms      Form[forms]: the folded words the terms were made of, sorted
//              byte for byte, each with its term: a word typed in part is
//              looked up here, so that "gardeni" finds "gardening" although
//              its term is "garden"
//   postings   each term's pages, in the order of their ids: the id as a
//              varint (the first one) or its distance from the one before,
//              a byte of the fields it occurs in (bit f for Field f), the
//              count in each of those fields as a varint, then, where one
//              of them is a field with positions, the length in bytes of
//              this page's positions
//   skips      for a term in more than kSkipEvery pages, a Skip for each
//              kSkipEvery of its postings after the first kSkipEvery: a
//              query that wants a few pages of a term reads from the Skip
//              before each rather than from the start
//   positions  for each page of a term and each of its fields with
//              positions, in the order of the fields: where each occurrence
//              starts in the field's stored text, a varint distance from
//              the one before (the first from 0)
//   text       the bytes that the Strs name: addresses, titles, dates, the
//              stored texts, tags, terms and forms
//
// A varint is 7 bits a byte, the lowest first, the top bit set on every
// byte but the last, at most 5 bytes. Stored texts are valid UTF-8 with
// each run of spaces and control characters written as one space.
namespace search::format {

inline constexpr char kMagic[8] = {'Q', 'F', 'S', 'R', 'C', 'H', '\r', '\n'};
inline constexpr std::uint32_t kVersion = 1;

// The fields of a page, in the order of their bits and counts.
enum Field : std::uint8_t { kTitle, kHeadings, kTags, kDescription, kBody, kCode, kFields };
// The fields whose occurrences have positions, for snippets.
inline constexpr std::uint8_t kPositionFields =
    1 << kHeadings | 1 << kDescription | 1 << kBody | 1 << kCode;

// A Skip for each this many postings of a term.
inline constexpr std::uint32_t kSkipEvery = 32;

struct Section {
  std::uint32_t offset = 0;  // from the index's first byte
  std::uint32_t size = 0;
};

struct Str {
  std::uint32_t offset = 0;
  std::uint32_t size = 0;
};

struct Header {
  char magic[8];
  std::uint32_t version;
  std::uint32_t header_size;  // sizeof(Header)
  std::uint32_t size;         // of the whole index
  std::uint8_t language;      // search::Language
  std::uint8_t reserved[3];
  std::uint32_t docs, tags, terms, forms, skips;
  std::uint32_t reserved2;
  float average_length[kFields];  // terms per page in each field
  Section doc_table, tag_table, term_table, form_table, postings, skip_table, positions, text;
};

// A page: what its hit shows, and its fields.
struct Doc {
  Str url;  // "/de/garden"
  Str title;
  Str date;             // "2026-11-18", or empty
  Str stored[kFields];  // each field's text, whose positions count in it; none for kTags
  std::uint32_t day;    // the date as 20261118, 0 for none: newer sorts first
  std::uint32_t first_tag, tag_count;
  std::uint32_t length[kFields];  // terms in each field
};

struct Tag {
  Str label;
  Str url;
};

struct Term {
  Str text;
  std::uint32_t docs;  // pages it occurs in
  std::uint32_t postings, postings_size;
  std::uint32_t positions, positions_size;
  std::uint32_t skips;  // its first Skip; it has (docs - 1) / kSkipEvery
};

// Where the posting kSkipEvery * n of a term starts (n from 1): the page
// of the posting before it, which its distance counts from, and its offsets
// from the start of the term's postings and of its positions.
struct Skip {
  std::uint32_t doc_before;
  std::uint32_t postings;
  std::uint32_t positions;
};

struct Form {
  Str text;
  std::uint32_t term;
};

static_assert(sizeof(Header) == 136 && sizeof(Doc) == 108 && sizeof(Tag) == 16 &&
              sizeof(Term) == 32 && sizeof(Skip) == 12 && sizeof(Form) == 12);

}  // namespace search::format
