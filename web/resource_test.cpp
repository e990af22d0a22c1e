#include "web/resource.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "platform/fs/sealed_copy.h"

namespace {

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(Static, HasTheTopFolderStatic) {
  const fs::Node* root = nullptr;
  ASSERT_FALSE(web::Static().open(".", root));
  auto kids = web::Static().children(*root);
  ASSERT_EQ(kids.size(), 1u);
  EXPECT_EQ(kids[0].name, "static");
  EXPECT_TRUE(kids[0].dir);
}

// The files of 8 KiB or more have their sealed copy from the moment the tree
// is first used, holding their bytes; the smaller ones are sent from memory.
TEST(Static, LargeFilesHaveTheirSealedCopyFromTheStart) {
  int sealed = 0;
  ASSERT_FALSE(
      web::GetStaticFS().walk([&](std::string_view path, const fs::Node& node, const base::Error&) {
        if (node.dir) return base::Error();
        if (node.size() < 8192) {
          EXPECT_EQ(node.sealed, nullptr) << path;
          return base::Error();
        }
        EXPECT_NE(node.sealed, nullptr) << path;
        if (!node.sealed) return base::Error();
        EXPECT_GE(node.sealed->fd(), 0) << path;
        std::string got(node.size() + 1, '\0');
        got.resize(static_cast<std::size_t>(
            std::max<ssize_t>(::pread(node.sealed->fd(), got.data(), got.size(), 0), 0)));
        EXPECT_EQ(got, node.data) << path;
        ++sealed;
        return base::Error();
      }));
  EXPECT_GT(sealed, 0) << "the site has files that large (htmx, the fonts)";
}

// The walk registers the asset routes, so its order is the order of the
// "registering file" lines.
TEST(GetStaticFS, WalksTheAssetsInRegistrationOrder) {
  std::vector<std::string> paths;
  std::vector<std::string> files;
  fs::Tree tree = web::GetStaticFS();
  ASSERT_FALSE(tree.walk([&](std::string_view path, const fs::Node& node, const base::Error& err) {
    EXPECT_FALSE(err) << path;
    paths.emplace_back(path);
    if (node.dir) return base::Error();
    files.emplace_back(path);
    EXPECT_EQ(node.data, readFile(std::filesystem::path(QUILL_STATIC_DIR) / path)) << path;
    return base::Error();
  }));
  EXPECT_EQ(paths, (std::vector<std::string>{
                       ".", "css", "css/input.css", "css/output.css", "favicon.png", "fonts",
                       "fonts/Outfit-Latin-Variable.woff2", "fonts/Outfit-LatinExt-Variable.woff2",
                       "js", "js/htmx.min.js", "robots.txt"}));

  // Nothing on disk is missing from the build.
  std::set<std::string> onDisk;
  for (const auto& e : std::filesystem::recursive_directory_iterator(QUILL_STATIC_DIR))
    if (e.is_regular_file())
      onDisk.insert(e.path().lexically_relative(QUILL_STATIC_DIR).generic_string());
  EXPECT_EQ(std::set<std::string>(files.begin(), files.end()), onDisk);
}

TEST(GetStaticFS, HoldsThePublishedFilesUnchanged) {
  // The sizes of htmx 2.0.8's dist/htmx.min.js and of Fontsource's Outfit 5.3.0 subsets.
  struct Case {
    std::string_view path;
    std::size_t size;
  } cases[] = {
      {"js/htmx.min.js", 51250},
      {"fonts/Outfit-Latin-Variable.woff2", 32292},
      {"fonts/Outfit-LatinExt-Variable.woff2", 14808},
  };
  fs::Tree tree = web::GetStaticFS();
  for (const Case& c : cases) {
    const fs::Node* node = nullptr;
    ASSERT_FALSE(tree.open(c.path, node)) << c.path;
    EXPECT_EQ(node->size(), c.size) << c.path;
  }
  const fs::Node* node = nullptr;
  ASSERT_FALSE(tree.open("fonts/Outfit-Latin-Variable.woff2", node));
  EXPECT_EQ(node->data.substr(0, 4), "wOF2");
}

TEST(GetStaticFS, IconIsA128PixelRGBAPNGWithAProfile) {
  const fs::Node* node = nullptr;
  ASSERT_FALSE(web::GetStaticFS().open("favicon.png", node));
  std::string_view png = node->data;
  ASSERT_GT(png.size(), 33u);
  EXPECT_EQ(png.substr(0, 8), std::string_view("\x89PNG\r\n\x1a\n", 8));
  EXPECT_EQ(png.substr(12, 4), "IHDR");
  // Width, height, bit depth 8, colour type 6 (RGBA), compression, filter, no interlace.
  EXPECT_EQ(png.substr(16, 13), std::string_view("\0\0\0\x80\0\0\0\x80\x08\x06\0\0\0", 13));
  // The profile must come before the image data to count.
  std::size_t iccp = png.find("iCCP"), idat = png.find("IDAT");
  EXPECT_NE(iccp, std::string_view::npos);
  EXPECT_LT(iccp, idat);
}

}  // namespace
