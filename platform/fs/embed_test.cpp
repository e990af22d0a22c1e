// The tree quill_embed_tree makes of testdata/.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/fs/tree.h"

namespace fstest {
const fs::Tree& Embedded();
}

namespace {

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // EXPECT rather than ASSERT, because ASSERT returns without a value and this function returns a
  // string; a file that fails to open reads as empty.
  EXPECT_TRUE(in) << path;
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(EmbedTree, TopFolderIsTheOnlyChildOfTheRoot) {
  const fs::Tree& tree = fstest::Embedded();
  const fs::Node* root = nullptr;
  // An error converts to true. ASSERT stops the test here, before the null `root` could be
  // dereferenced.
  ASSERT_FALSE(tree.open(".", root));
  EXPECT_TRUE(root->dir);
  auto kids = tree.children(*root);
  ASSERT_EQ(kids.size(), 1u);
  EXPECT_EQ(kids[0].name, "testdata");
  EXPECT_TRUE(kids[0].dir);
}

TEST(EmbedTree, HoldsTheFolderSortedByNameWithoutHiddenFiles) {
  fs::Tree tree;
  // Re-rooting at "testdata" makes the walk report paths without that prefix, starting at ".".
  ASSERT_FALSE(fstest::Embedded().sub("testdata", tree));
  struct Entry {
    std::string path;
    bool dir;
    std::string data;
  };
  std::vector<Entry> got;
  ASSERT_FALSE(tree.walk([&](std::string_view path, const fs::Node& node, const base::Error&) {
    // The path must be copied: the walk reuses one buffer for all entries.
    got.push_back({std::string(path), node.dir, std::string(node.data)});
    return base::Error();
  }));

  // By name within each folder: "a" and its contents before "a-c.txt",
  // although "a-c.txt" < "a/b.txt" as whole paths.
  const std::vector<std::pair<std::string, bool>> want = {
      {".", true},        {"B.txt", false},   {"a", true},
      {"a/b.txt", false}, {"a-c.txt", false}, {"empty.txt", false},
  };
  // The loop indexes `got` by the length of `want`, so the sizes must agree first. "B.txt"
  // precedes "a" because capitals sort lower in byte order.
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got[i].path, want[i].first);
    EXPECT_EQ(got[i].dir, want[i].second) << got[i].path;
    if (!got[i].dir) {
      EXPECT_EQ(got[i].data, readFile(FS_TESTDATA_DIR "/" + got[i].path)) << got[i].path;
    }
  }
}

}  // namespace
