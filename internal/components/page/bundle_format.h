#pragma once

#include <cstdint>
#include <string_view>

// The site bundle: everything a site answers with, made by cmd/sitegen when
// the site is built, in one file that the server carries (linked in, or
// appended to its executable) and checks as it starts. Integers are
// little-endian; offsets count from the bundle's first byte.
//
//   Header      magic, format version, size, checksum, where the index lies
//   index       IndexCounts, then its entries: files, rows, named blobs
//   data        the texts the index names, the rows' answers and the named
//               blobs' bytes, then the files' bytes
//
// A site is one table of addresses, (language, path) -> answer: the rows.
// The server answers an address under a language by one lookup in it, adds
// the rows of a content type (the sitemap, a feed) to its asset tree and
// registers the aliases' redirects; beside the table lie the files of the
// asset tree (the pages' files, their pictures' variants, static/). Named
// blobs hold what else a site may carry, such as a search index, each under
// a name of its own; a server reads those it knows.
//
// The header's checksum (XXH3, 64 bits) covers every byte after the header
// up to the files' bytes, and each file has a hash of its own, so that the
// server checks a bundle of pictures on all its CPUs at once and the site
// tool copies a file that did not change without reading it. A bundle that
// was cut short, changed or made for another format is refused at start-up
// rather than half served.
namespace page::bundle {

inline constexpr char kMagic[8] = {'Q', 'F', 'S', 'I', 'T', 'E', '\r', '\n'};
inline constexpr std::uint32_t kVersion = 5;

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

// How many entries of each kind the index holds, after these counts.
struct IndexCounts {
  std::uint32_t files, rows, blobs;
  std::uint32_t reserved;
};

// A file of the asset tree: its path ("garden/cover-800w.webp"), bytes and
// content type, empty where the server's table of extensions gives it.
// Sorted by path, byte for byte.
struct FileEntry {
  Blob path;
  Blob bytes;
  Blob type;
  std::uint64_t hash;  // XXH3 of its bytes
};

// An address of the site and its answer. The address is a language ("de";
// "" for an address outside the language prefixes) and a path, decoded,
// under the prefix: "/", "/garden", "/page/2", "/blog/2019/x.html". A last
// segment "*" makes the row its folder's fallback: "/page/*" answers every
// path directly below /page that has no row of its own ("/page/7"), but not
// /page/ itself. The answer is one of
//   a page: no type, no target; the whole page, the fragment of the partial
//     navigation script and the page for the restoring of a history entry
//     (empty: the whole page), with the status;
//   a file: its content type and its bytes (`page`); the server adds it to
//     its asset tree, at the path under the language ("de/feed.xml");
//   an alias: outside the languages, the address it is redirected to with
//     `status` 301 ("/en/garden").
// Sorted by language, then path, byte for byte, each address once.
struct RowEntry {
  Blob lang;
  Blob path;
  Blob type;
  Blob page;
  Blob fragment;
  Blob restore;
  Blob target;
  std::uint32_t status;
  std::uint32_t reserved;
};

// Bytes of another kind under a name of their own ("search/de"). Sorted by
// name, byte for byte, each name once.
struct BlobEntry {
  Blob name;
  Blob bytes;
};

static_assert(sizeof(IndexCounts) == 16 && sizeof(FileEntry) == 56 && sizeof(RowEntry) == 120 &&
              sizeof(BlobEntry) == 32);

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
