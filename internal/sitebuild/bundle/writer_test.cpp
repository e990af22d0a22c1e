#include "internal/sitebuild/bundle/writer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "internal/components/page/bundle.h"
#include "internal/components/page/bundle_format.h"
#include "internal/components/page/bundle_hash.h"
#include "internal/sitebuild/bundle/verify.h"
#include "internal/sitebuild/testing/temp_site.h"

namespace sitebuild {
namespace {

namespace bundle = page::bundle;

// A table of a home page, a page, pages of tiles, fallbacks, a file and two
// aliases, added out of order.
Table SmallTable() {
  Table t;
  t.add({.lang = "de", .path = "/about", .page = "<!doctype html>page", .fragment = "page"});
  t.add({.lang = "", .path = "/old/", .status = 301, .target = "/de/about"});
  t.add({.lang = "de", .path = "/", .page = "<!doctype html>home", .fragment = "home"});
  t.add({.lang = "de",
         .path = "/*",
         .status = 404,
         .page = "<!doctype html>none",
         .fragment = "none"});
  t.add({.lang = "de",
         .path = "/page/*",
         .status = 404,
         .page = "<!doctype html>none",
         .fragment = "none"});
  t.add({.lang = "de",
         .path = "/page/2",
         .page = "<!doctype html>tiles 2",
         .fragment = "tiles 2",
         .restore = "<!doctype html>restore 2"});
  t.add({.lang = "", .path = "/blog/2019/x.html", .status = 301, .target = "/de/about"});
  t.add({.lang = "", .path = "/sitemap.xml", .type = "application/xml", .page = "<urlset/>"});
  t.add({.lang = "de", .path = "/feed.xml", .type = "application/atom+xml", .page = "<feed/>"});
  return t;
}

// The bytes WriteBundle makes of `table`, two files and `blobs`.
std::string Bytes(const Table& table = SmallTable(), const NamedBlobs& blobs = {}) {
  testing::TempDir dir;
  dir.write("robots.txt", "User-agent: *\n");
  dir.write("big.bin", std::string(10000, 'x'));
  TreeFiles files;
  files["robots.txt"] = {dir.path() / "robots.txt"};
  files["about/big.bin"] = {dir.path() / "big.bin", "application/x-big"};
  std::FILE* f = std::tmpfile();
  std::fputs("ahead", f);  // the bundle starts where the file stands
  std::string error;
  FileHashes hashes("");
  EXPECT_TRUE(WriteBundle(table, files, hashes, f, error, blobs)) << error;
  std::string bytes(static_cast<std::size_t>(std::ftell(f)), '\0');
  std::rewind(f);
  EXPECT_EQ(std::fread(bytes.data(), 1, bytes.size(), f), bytes.size());
  std::fclose(f);
  EXPECT_TRUE(bytes.starts_with("ahead"));
  return bytes.substr(5);
}

TEST(Bundle, WhatIsWrittenIsReadBack) {
  const std::string bytes = Bytes(SmallTable(), {{"search/de", "index de"}, {"search/en", "en"}});
  std::string error;
  const auto bundle = page::Bundle::Open({bytes, 9, 4096}, error);
  ASSERT_TRUE(bundle) << error;
  ASSERT_EQ(bundle->files().size(), 2u);
  EXPECT_EQ(bundle->files()[0].path, "about/big.bin");
  EXPECT_EQ(bundle->files()[0].data, std::string(10000, 'x'));
  EXPECT_EQ(bundle->files()[0].type, "application/x-big");
  // A large file is sent from where it lies in the open file.
  ASSERT_TRUE(bundle->files()[0].sealed);
  EXPECT_EQ(bundle->files()[0].sealed->fd(), 9);
  EXPECT_EQ(bundle->files()[0].sealed->offset(),
            4096 + (bundle->files()[0].data.data() - bytes.data()));
  EXPECT_EQ(bundle->files()[1].path, "robots.txt");
  EXPECT_EQ(bundle->files()[1].type, "");
  EXPECT_FALSE(bundle->files()[1].sealed);

  // The rows by language, then path.
  std::vector<std::string> addresses;
  for (const page::Bundle::Row& row : bundle->rows())
    addresses.push_back(std::string(row.lang) + std::string(row.path));
  EXPECT_EQ(addresses,
            (std::vector<std::string>{"/blog/2019/x.html", "/old/", "/sitemap.xml", "de/", "de/*",
                                      "de/about", "de/feed.xml", "de/page/*", "de/page/2"}));
  const page::Bundle::Row* about = bundle->answer("de", "/about");
  ASSERT_TRUE(about);
  EXPECT_EQ(about->status, 200);
  EXPECT_EQ(about->page.data, "<!doctype html>page");
  EXPECT_EQ(about->fragment.data, "page");
  EXPECT_EQ(about->restore.data, "<!doctype html>page");  // none of its own
  EXPECT_EQ(bundle->answer("de", "/page/2")->restore.data, "<!doctype html>restore 2");
  EXPECT_EQ(bundle->answer("de", "/page/3")->path, "/page/*");
  EXPECT_EQ(bundle->answer("de", "/page/3")->status, 404);
  EXPECT_EQ(bundle->answer("de", "/page/3")->fragment.data, "none");
  EXPECT_FALSE(bundle->answer("en", "/about"));
  const page::Bundle::Row* feed = bundle->answer("de", "/feed.xml");
  ASSERT_TRUE(feed);
  EXPECT_EQ(feed->type, "application/atom+xml");
  EXPECT_EQ(feed->page.data, "<feed/>");

  ASSERT_EQ(bundle->aliases().size(), 2u);
  EXPECT_EQ(bundle->aliases()[0].path, "/blog/2019/x.html");
  EXPECT_EQ(bundle->aliases()[1].path, "/old/");
  EXPECT_EQ(bundle->aliases()[1].target, "/de/about");
  EXPECT_EQ(bundle->blob("search/de"), "index de");
  EXPECT_EQ(bundle->blob("search/en"), "en");
  EXPECT_EQ(bundle->blob("search/fr"), "");
}

// A file whose stamp says it is what it was while its bytes are not (the
// list of hashes is from another file of that name, or the stamp lied) must
// not give a bundle the server refuses: the tool reads what it wrote back
// and fails instead.
TEST(Bundle, ABundleTheServerWouldRefuseIsAnError) {
  testing::TempDir dir;
  dir.write("x.txt", "the bytes now");
  const std::filesystem::path file = dir.path() / "x.txt";
  FileStamp stamp = *StampOf(file);
  stamp.noted += 3'000'000'000;  // settled long before it was noted
  {
    std::ofstream list(dir.path() / "hashes.txt");
    list << "file hashes 2\n" << file.string() << '\t' << stamp << " 1234abcd\n";
  }
  FileHashes hashes(dir.path() / "hashes.txt");
  TreeFiles files;
  files["x.txt"] = {file};
  std::FILE* f = std::tmpfile();
  std::string error;
  EXPECT_FALSE(WriteCheckedBundle({}, files, hashes, f, error));
  EXPECT_EQ(error,
            "the bundle made would not load (the site bundle is damaged: the bytes of its file "
            "\"x.txt\" do not match their hash); nothing was written");
  std::rewind(f);
  error.clear();
  FileHashes fresh("");
  EXPECT_TRUE(WriteCheckedBundle({}, files, fresh, f, error)) << error;
  std::fclose(f);
}

// Sets the checksum of a changed bundle again, so that what is checked
// after it is what refuses the bundle.
std::string Sealed(std::string bytes) {
  std::uint64_t summed = 0;
  std::memcpy(&summed, bytes.data() + offsetof(bundle::Header, summed), sizeof summed);
  const std::uint64_t sum = bundle::Hash(std::string_view(bytes).substr(64, summed));
  std::memcpy(bytes.data() + offsetof(bundle::Header, checksum), &sum, sizeof sum);
  return bytes;
}

// Where the index's row `i` lies (two files before the rows).
constexpr std::size_t RowAt(std::size_t i) {
  return sizeof(bundle::Header) + sizeof(bundle::IndexCounts) + 2 * sizeof(bundle::FileEntry) +
         i * sizeof(bundle::RowEntry);
}

// `bytes` with the entry of the index at `at` changed by `change`.
template <class T>
std::string Changed(const std::string& bytes, std::size_t at, void (*change)(T&)) {
  std::string out = bytes;
  T entry;
  std::memcpy(&entry, out.data() + at, sizeof entry);
  change(entry);
  std::memcpy(out.data() + at, &entry, sizeof entry);
  return Sealed(out);
}

// `bytes` with the `size` bytes at `a` and at `b` swapped.
std::string Swapped(const std::string& bytes, std::size_t a, std::size_t b, std::size_t size) {
  std::string out = bytes;
  std::swap_ranges(out.begin() + static_cast<std::ptrdiff_t>(a),
                   out.begin() + static_cast<std::ptrdiff_t>(a + size),
                   out.begin() + static_cast<std::ptrdiff_t>(b));
  return Sealed(out);
}

TEST(Bundle, WhatIsNotAWholeBundleOfThisFormatIsRefused) {
  const std::string good = Bytes();
  std::string flipped = good, in_file = good, version = good, older = good, index = good;
  flipped[good.find("<!doctype html>page")] ^= 0x20;
  // The files come last, the larger of them at the end.
  in_file[good.size() - 5000] ^= 0x20;
  version[8] = bundle::kVersion + 1;
  older[8] = 4;
  const std::string other_version =
      "the site bundle has format version " + std::to_string(bundle::kVersion + 1) +
      ", and this server reads version " + std::to_string(bundle::kVersion);
  // The index's count of files, one more than there are.
  index[64] = static_cast<char>(index[64] + 1);
  Table alias_to_no_path = SmallTable(), alias_of_no_path = SmallTable();
  alias_to_no_path.add({.lang = "", .path = "/x", .status = 301, .target = "de/about"});
  alias_of_no_path.add({.lang = "", .path = "x", .status = 301, .target = "/de/about"});
  const std::string blobs = Bytes(SmallTable(), {{"a", "1"}, {"b", "2"}});
  const std::size_t named = RowAt(9);
  const struct {
    const char* what;
    std::string bytes;
    std::string error;
  } cases[] = {
      {"empty", "", "not a site bundle"},
      {"another kind of file", std::string(200, 'x'), "not a site bundle"},
      {"cut short", good.substr(0, good.size() - 100), "the site bundle is cut short: "},
      {"longer", good + "x", "the site bundle is damaged: 1 bytes follow its end"},
      {"a flipped byte", flipped, "the site bundle is damaged: its checksum does not match"},
      {"a flipped byte of a file", in_file,
       "the site bundle is damaged: the bytes of its file \"about/big.bin\" do not match their "
       "hash"},
      {"another format version", version, other_version},
      {"the format before the table", older,
       "the site bundle has format version 4, and this server reads version 5: make it again "
       "with this server's sitegen"},
      {"an index that does not add up", Sealed(index),
       "the site bundle is damaged: its index has the wrong size"},
      {"rows out of order", Swapped(good, RowAt(3), RowAt(4), sizeof(bundle::RowEntry)),
       "the site bundle is damaged: its rows are not in order"},
      // The fallback "/*" cut to "/", the home page's path before it.
      {"a row twice",
       Changed<bundle::RowEntry>(good, RowAt(4), [](bundle::RowEntry& r) { r.path.size = 1; }),
       "the site bundle is damaged: its rows are not in order"},
      {"a row outside it",
       Changed<bundle::RowEntry>(good, RowAt(5),
                                 [](bundle::RowEntry& r) { r.page.offset = 1ull << 40; }),
       "the site bundle is damaged: a row lies outside it"},
      {"a row without a status",
       Changed<bundle::RowEntry>(good, RowAt(5), [](bundle::RowEntry& r) { r.status = 0; }),
       "the site bundle is damaged: a row has no status"},
      {"a row of no path", Bytes(alias_of_no_path),
       "the site bundle is damaged: a row's address is not a path"},
      {"an alias to no path", Bytes(alias_to_no_path),
       "the site bundle is damaged: an alias is not a path"},
      {"named blobs out of order",
       Swapped(blobs, named, named + sizeof(bundle::BlobEntry), sizeof(bundle::BlobEntry)),
       "the site bundle is damaged: its named blobs are not in order"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string error;
    EXPECT_FALSE(page::Bundle::Open({c.bytes}, error));
    EXPECT_TRUE(error.starts_with(c.error)) << error;
  }
}

}  // namespace
}  // namespace sitebuild
