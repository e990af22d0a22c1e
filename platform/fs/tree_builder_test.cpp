/*
 * Builds trees from small sets of paths and checks them from outside, by walking and opening
 * entries. Walk() turns a tree into a list of strings, so one comparison covers order, kind and
 * contents. The cases cover layout, replacement over another tree, content types carried through a
 * second builder, and refused paths.
 */
#include "platform/fs/tree_builder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/fs/sealed_copy.h"

namespace {

// The entries of a walk, "d path" or "f path=data".
std::vector<std::string> Walk(const fs::Tree& tree) {
  std::vector<std::string> out;
  // The visitor returns no error, so an error from the walk itself would fail the test here.
  EXPECT_FALSE(tree.walk([&](std::string_view path, const fs::Node& n, const base::Error& err) {
    EXPECT_FALSE(err);
    out.push_back(n.dir ? "d " + std::string(path)
                        : "f " + std::string(path) + "=" + std::string(n.data));
    return base::Error();
  }));
  return out;
}

TEST(TreeBuilder, LaysFilesOutAsACompiledInTree) {
  fs::TreeBuilder b;
  // Added in no order; "a" sorts before "a.txt" and "a-b" as a name, though
  // "a/x" sorts after them as a path.
  for (const char* path : {"z", "a.txt", "a/x", "a-b", "B", "a/deep/f"})
    ASSERT_FALSE(b.add(path, path)) << path;
  const fs::Tree tree = b.build();
  // The table is breadth first, but the walk finishes "a" and all below it before going on to
  // "a-b".
  EXPECT_EQ(Walk(tree),
            (std::vector<std::string>{"d .", "f B=B", "d a", "d a/deep", "f a/deep/f=a/deep/f",
                                      "f a/x=a/x", "f a-b=a-b", "f a.txt=a.txt", "f z=z"}));
  const fs::Node* f = nullptr;
  ASSERT_FALSE(tree.open("a/deep/f", f));
  EXPECT_EQ(f->data, "a/deep/f");
  EXPECT_EQ(tree.open("a/nothing", f), base::Error(fs::NotExist()));
}

TEST(TreeBuilder, LaterFilesReplaceEarlierOnesAndKeepTheirSealedCopies) {
  // The root's children are the two nodes from index 1 on.
  const fs::Node built_in[] = {
      {"", true, {}, 1, 2}, {"favicon.png", false, "old icon"}, {"robots.txt", false, "old"}};
  fs::SealedCopy copy(7, 4096);
  fs::TreeBuilder b;
  // "robots.txt" is not added again below, so it shows that files without a replacement survive.
  ASSERT_FALSE(b.add_all(fs::Tree(built_in, 0)));
  ASSERT_FALSE(b.add("favicon.png", "new icon", &copy));
  ASSERT_FALSE(b.add("garden/cover.jpg", "jpg"));
  const fs::Tree tree = b.build();
  EXPECT_EQ(Walk(tree), (std::vector<std::string>{"d .", "f favicon.png=new icon", "d garden",
                                                  "f garden/cover.jpg=jpg", "f robots.txt=old"}));
  const fs::Node* icon = nullptr;
  ASSERT_FALSE(tree.open("favicon.png", icon));
  // The node must carry the very pointer given to add(), not that of some equal copy.
  ASSERT_EQ(icon->sealed, &copy);
  EXPECT_EQ(icon->sealed->offset(), 4096);
}

TEST(TreeBuilder, FilesKeepTheirOwnTypeThroughAnotherTree) {
  fs::TreeBuilder first;
  ASSERT_FALSE(first.add("de/feed.xml", "<feed/>", nullptr, "application/atom+xml"));
  ASSERT_FALSE(first.add("sitemap.xml", "<urlset/>"));
  fs::TreeBuilder second;
  // `first` stays alive to the end of the test, as the table behind its tree belongs to it.
  ASSERT_FALSE(second.add_all(first.build()));
  const fs::Tree tree = second.build();
  const fs::Node* feed = nullptr;
  const fs::Node* sitemap = nullptr;
  ASSERT_FALSE(tree.open("de/feed.xml", feed));
  ASSERT_FALSE(tree.open("sitemap.xml", sitemap));
  EXPECT_EQ(feed->type, "application/atom+xml");
  // A file added without a type keeps an empty one; none is derived from its name.
  EXPECT_EQ(sitemap->type, "");
}

TEST(TreeBuilder, RefusesPathsThatNameNoFileOrClash) {
  fs::TreeBuilder b;
  ASSERT_FALSE(b.add("a/b", "x"));
  // The first six fail the element test. "a" is already the folder of "a/b", and "a/b/c" would
  // need the file "a/b" as a folder.
  for (const char* path : {"", "/a", "a/", "a//b", "./a", "a/../b", "a", "a/b/c"})
    EXPECT_EQ(b.add(path, "y"), base::Error(fs::Invalid())) << path;
  // A refused path leaves nothing behind, so the one good file is still all there is.
  EXPECT_EQ(Walk(b.build()), (std::vector<std::string>{"d .", "d a", "f a/b=x"}));
}

}  // namespace
