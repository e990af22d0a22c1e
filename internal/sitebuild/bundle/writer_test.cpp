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

const std::vector<Answers::Alias> kAliases = {{"/blog/2019/x.html", "/de/about"},
                                              {"/old/", "/de/about"}};

// The bytes WriteBundle makes of a site of one page with two aliases and
// two files.
std::string Bytes(const std::vector<Answers::Alias>& aliases = kAliases) {
  Answers answers;
  answers.answers = {{"<!doctype html>home", "home", 200, 2},
                     {"<!doctype html>none", "none", 404, 0},
                     {"<!doctype html>page", "page", 200, 1},
                     {"<!doctype html>tiles 2", "tiles 2", 200, 1},
                     {"<!doctype html>tiles 3", "tiles 3", 200, 1}};
  answers.pages = {{"de", "about", 2}};
  answers.languages = {{"de", 0, 1, {3, 4}}, {"en", 0, 1, {}}};
  answers.aliases = aliases;
  std::map<std::string, TreeFile> files;
  files["robots.txt"] = {{}, "User-agent: *\n"};
  files["about/big.bin"] = {{}, std::string(10000, 'x')};
  std::FILE* f = std::tmpfile();
  std::fputs("ahead", f);  // the bundle starts where the file stands
  std::string error;
  FileHashes hashes("");
  EXPECT_TRUE(WriteBundle(answers, files, hashes, f, error)) << error;
  std::string bytes(static_cast<std::size_t>(std::ftell(f)), '\0');
  std::rewind(f);
  EXPECT_EQ(std::fread(bytes.data(), 1, bytes.size(), f), bytes.size());
  std::fclose(f);
  EXPECT_TRUE(bytes.starts_with("ahead"));
  return bytes.substr(5);
}

TEST(Bundle, WhatIsWrittenIsReadBack) {
  const std::string bytes = Bytes();
  std::string error;
  const auto bundle = page::Bundle::Open({bytes, 9, 4096}, error);
  ASSERT_TRUE(bundle) << error;
  ASSERT_EQ(bundle->files().size(), 2u);
  EXPECT_EQ(bundle->files()[0].path, "about/big.bin");
  EXPECT_EQ(bundle->files()[0].data, std::string(10000, 'x'));
  // A large file is sent from where it lies in the open file.
  ASSERT_TRUE(bundle->files()[0].sealed);
  EXPECT_EQ(bundle->files()[0].sealed->fd(), 9);
  EXPECT_EQ(bundle->files()[0].sealed->offset(),
            4096 + (bundle->files()[0].data.data() - bytes.data()));
  EXPECT_EQ(bundle->files()[1].path, "robots.txt");
  EXPECT_FALSE(bundle->files()[1].sealed);

  const page::Bundle::Answer* about = bundle->page("de", "about");
  ASSERT_TRUE(about);
  EXPECT_EQ(about->document.data, "<!doctype html>page");
  EXPECT_EQ(about->fragment.data, "page");
  EXPECT_EQ(about->path_lines, 1);
  EXPECT_FALSE(bundle->page("en", "about"));
  EXPECT_FALSE(bundle->page("de", "other"));
  ASSERT_TRUE(bundle->not_found("en"));
  EXPECT_EQ(bundle->not_found("en")->status, 404);
  EXPECT_EQ(bundle->home("en")->document.data, "<!doctype html>home");
  EXPECT_FALSE(bundle->home("fr"));
  // The pages of tiles by the numbers their links name, and no others.
  ASSERT_TRUE(bundle->tile_page("de", "2"));
  EXPECT_EQ(bundle->tile_page("de", "2")->fragment.data, "tiles 2");
  ASSERT_TRUE(bundle->tile_page("de", "3"));
  EXPECT_EQ(bundle->tile_page("de", "3")->fragment.data, "tiles 3");
  for (const char* number : {"", "0", "1", "4", "02", "2x", "-2", "99999999999"})
    EXPECT_FALSE(bundle->tile_page("de", number)) << number;
  EXPECT_FALSE(bundle->tile_page("en", "2"));

  ASSERT_EQ(bundle->aliases().size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(bundle->aliases()[i].path, kAliases[i].path);
    EXPECT_EQ(bundle->aliases()[i].target, kAliases[i].target);
  }
}

// A file keeps the content type it was written with; one without has none,
// and the server's table of extensions names its type.
TEST(Bundle, FilesKeepTheirContentTypes) {
  std::map<std::string, TreeFile> files;
  files["de/feed.xml"] = {{}, "<feed/>", "application/atom+xml"};
  files["sitemap.xml"] = {{}, "<urlset/>", ""};
  std::FILE* f = std::tmpfile();
  std::string error;
  FileHashes hashes("");
  ASSERT_TRUE(WriteBundle({}, files, hashes, f, error)) << error;
  std::string bytes(static_cast<std::size_t>(std::ftell(f)), '\0');
  std::rewind(f);
  ASSERT_EQ(std::fread(bytes.data(), 1, bytes.size(), f), bytes.size());
  std::fclose(f);
  const auto bundle = page::Bundle::Open({bytes}, error);
  ASSERT_TRUE(bundle) << error;
  ASSERT_EQ(bundle->files().size(), 2u);
  EXPECT_EQ(bundle->files()[0].data, "<feed/>");
  EXPECT_EQ(bundle->files()[0].type, "application/atom+xml");
  EXPECT_EQ(bundle->files()[1].data, "<urlset/>");
  EXPECT_EQ(bundle->files()[1].type, "");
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
  std::map<std::string, TreeFile> files;
  files["x.txt"] = {file, {}};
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
  std::memcpy(&summed, bytes.data() + offsetof(page::bundle::Header, summed), sizeof summed);
  const std::uint64_t sum = page::bundle::Hash(std::string_view(bytes).substr(64, summed));
  std::memcpy(bytes.data() + offsetof(page::bundle::Header, checksum), &sum, sizeof sum);
  return bytes;
}

TEST(Bundle, WhatIsNotAWholeBundleOfThisFormatIsRefused) {
  const std::string good = Bytes();
  std::string flipped = good, in_file = good, version = good, index = good;
  flipped[good.find("<!doctype html>page")] ^= 0x20;
  // The files come last, the larger of them at the end.
  in_file[good.size() - 5000] ^= 0x20;
  version[8] = page::bundle::kVersion + 1;
  const std::string other_version =
      "the site bundle has format version " + std::to_string(page::bundle::kVersion + 1) +
      ", and this server reads version " + std::to_string(page::bundle::kVersion);
  // The index's count of files, one more than there are.
  index[64] = static_cast<char>(index[64] + 1);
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
      {"an index that does not add up", Sealed(index),
       "the site bundle is damaged: its index has the wrong size"},
      {"aliases out of order", Bytes({kAliases[1], kAliases[0]}),
       "the site bundle is damaged: its aliases are not in order"},
      {"an alias twice", Bytes({kAliases[0], kAliases[0]}),
       "the site bundle is damaged: its aliases are not in order"},
      {"an alias that is no path", Bytes({{"old", "/de/about"}}),
       "the site bundle is damaged: an alias is not a path"},
      {"an alias to no path", Bytes({{"/old", "de/about"}}),
       "the site bundle is damaged: an alias is not a path"},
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
