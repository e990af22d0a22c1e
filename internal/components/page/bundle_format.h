#pragma once

#include <cstdint>
#include <string_view>

// The site bundle: everything a site answers with, made by cmd/sitegen when
// the site is built, in one file that the server carries (linked in, or
// appended to its executable) and checks as it starts. Integers are
// little-endian; offsets count from the bundle's first byte.
//
//   Header      magic, format version, size, checksum, where the index lies
//   index       Index, then its arrays: files, answers, pages, languages,
//               aliases
//   data        the texts the index names and the answers' bytes, then the
//               files' bytes
//
// The header's checksum (XXH3, 64 bits) covers every byte after the header
// up to the files' bytes, and each file has a hash of its own, so that the
// server checks a bundle of pictures on all its CPUs at once and the site
// tool copies a file that did not change without reading it. A bundle that
// was cut short, changed or made for another format is refused at start-up
// rather than half served.
namespace page::bundle {

inline constexpr char kMagic[8] = {'Q', 'F', 'S', 'I', 'T', 'E', '\r', '\n'};
inline constexpr std::uint32_t kVersion = 4;

// Bytes of the bundle.
struct Blob {
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
};

struct Header {
  char magic[8];
  std::uint32_t version;
  std::uint32_t header_size;  // sizeof(Header)
  std::uint64_t size;         // of the whole bundle
  std::uint64_t checksum;     // of the `summed` bytes after the header
  Blob index;
  std::uint64_t summed;  // everything before the files' bytes, which follow to the end
  std::uint64_t reserved;
};
static_assert(sizeof(Header) == 64);

struct Index {
  std::uint32_t files, answers, pages, languages, aliases;
  std::uint32_t reserved;
};

// A file of the asset tree: its path ("garden/cover-800w.webp"), bytes and
// content type, empty where the server's table of extensions gives it (a
// feed's is its own). Sorted by path, byte for byte.
struct File {
  Blob path;
  Blob bytes;
  Blob type;
  std::uint64_t hash;  // XXH3 of its bytes
};

// What a page's address is answered with, made whole and as the fragment
// of the partial navigation script.
struct Answer {
  Blob document;
  Blob fragment;
  std::uint32_t status;
  // The "path for lang" lines a whole page logs: one per language link that
  // leads to the page itself.
  std::uint32_t path_lines;
};

// A page's address in a language: the page, or the page that says it is in
// other languages only. Sorted by language, then uid.
struct Page {
  Blob lang;
  Blob uid;
  std::uint32_t answer;  // in the answers
  std::uint32_t reserved;
};

// A language's home page, the pages of tiles after it (/<lang>/page/2 is
// the answer `tile_pages`, page 3 the one after it, ...), and its answer
// for an address without a page. Sorted by code.
struct Language {
  Blob code;
  std::uint32_t home;
  std::uint32_t not_found;
  std::uint32_t tile_pages;
  std::uint32_t tile_page_count;  // pages after the home page
};

// An old address of a page, outside the language prefixes ("/blog/x.html"),
// and the page's address it is redirected to (301): "/en/garden". Sorted by
// path, byte for byte, each path once.
struct Alias {
  Blob path;
  Blob target;
};

static_assert(sizeof(Index) == 24 && sizeof(File) == 56 && sizeof(Answer) == 40 &&
              sizeof(Page) == 40 && sizeof(Language) == 32 && sizeof(Alias) == 32);

// Where sitegen notes a bundle that it appends to an executable: in a
// section of the server's own (kSlotSection), found by its name in the
// executable's section headers and written in place.
inline constexpr std::string_view kSlotSection = ".quill_site_slot";
inline constexpr char kSlotMagic[16] = {'q', 'u', 'i', 'l', 'l', 'f', 'e', 'r',
                                        'n', '-', 's', 'l', 'o', 't', '-', '1'};
struct Slot {
  char magic[16];
  std::uint64_t offset;  // of the bundle in the executable file; 0: none appended
  std::uint64_t size;
};
static_assert(sizeof(Slot) == 32);

// An appended bundle starts at a multiple of this, so that it can be mapped.
inline constexpr std::uint64_t kAlign = 4096;

}  // namespace page::bundle
