/*
 * Checks lookup, re-rooting and walking on constant node tables written by hand. In each table a
 * folder gives the index of its first child and the number of children, which stand side by side
 * in byte order of their names. The good table is used from two roots, node 0 and the folder
 * "top", to show that paths are relative to the root. A second table with bad child ranges shows
 * that such folders are reported as errors and not followed.
 */
#include "platform/fs/tree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// top/
//   B           "upper"
//   a/deep/f    "f!"
//   css/input.css, css/output.css
//   z.txt       "zz"
constexpr fs::Node kNodes[] = {
    {"", true, {}, 1, 1},                // 0
    {"top", true, {}, 2, 4},             // 1
    {"B", false, "upper", 0, 0},         // 2
    {"a", true, {}, 6, 1},               // 3
    {"css", true, {}, 7, 2},             // 4
    {"z.txt", false, "zz", 0, 0},        // 5
    {"deep", true, {}, 9, 1},            // 6
    {"input.css", false, "in", 0, 0},    // 7
    {"output.css", false, "out", 0, 0},  // 8
    {"f", false, "f!", 0, 0},            // 9
};

// Rooted at node 1, so "." is the folder "top" and paths leave its name out.
fs::Tree top() {
  return fs::Tree(kNodes, 1);
}

// Collects the paths in the order visited. An error passed to the visitor and an error returned by
// the walk both fail the calling test.
std::vector<std::string> walkPaths(const fs::Tree& tree) {
  std::vector<std::string> paths;
  base::Error err = tree.walk([&](std::string_view path, const fs::Node&, const base::Error& e) {
    EXPECT_FALSE(e) << path;
    paths.emplace_back(path);
    return base::Error();
  });
  EXPECT_FALSE(err) << err.message();
  return paths;
}

TEST(TreeErrors, Messages) {
  EXPECT_EQ(base::Error(fs::NotExist()).message(), "file does not exist");
  EXPECT_EQ(base::Error(fs::Invalid()).message(), "invalid argument");
  EXPECT_NE(fs::NotExist(), fs::Invalid());
  // The errors also compare equal to the standard conditions, so callers can test for those
  // without naming fs.
  EXPECT_EQ(fs::NotExist(), std::errc::no_such_file_or_directory);
  EXPECT_EQ(fs::Invalid(), std::errc::invalid_argument);
}

TEST(TreeOpen, FindsEntries) {
  // The first case opens the root as ".", yet the node found keeps its own name "top".
  struct Case {
    std::string_view path, name, data;
    bool dir;
  } cases[] = {
      {".", "top", "", true},
      {"B", "B", "upper", false},
      {"a", "a", "", true},
      {"a/deep", "deep", "", true},
      {"a/deep/f", "f", "f!", false},
      {"css/input.css", "input.css", "in", false},
      {"css/output.css", "output.css", "out", false},
      {"z.txt", "z.txt", "zz", false},
  };
  for (const Case& c : cases) {
    const fs::Node* node = nullptr;
    base::Error err = top().open(c.path, node);
    ASSERT_FALSE(err) << c.path << ": " << err.message();
    EXPECT_EQ(node->name, c.name) << c.path;
    EXPECT_EQ(node->dir, c.dir) << c.path;
    EXPECT_EQ(node->data, c.data) << c.path;
    // Holds for folders too: their data is empty and their size 0.
    EXPECT_EQ(node->size(), c.data.size()) << c.path;
  }
}

TEST(TreeOpen, RejectsPaths) {
  // Malformed paths must give Invalid even where a cleaned-up form would exist: "a/../B" is
  // refused though "B" is there. Well-formed paths that lead nowhere give NotExist, also when they
  // run through a file.
  struct Case {
    std::string_view path;
    std::error_code want;
  } cases[] = {
      {"missing", fs::NotExist()},   {"b", fs::NotExist()},           // names are case-sensitive
      {"a/missing", fs::NotExist()}, {"a/deep/f/g", fs::NotExist()},  // through a file
      {"B/x", fs::NotExist()},       {"css/input.css/", fs::Invalid()},
      {"", fs::Invalid()},           {"/", fs::Invalid()},
      {"/B", fs::Invalid()},         {"a/", fs::Invalid()},
      {"a//deep", fs::Invalid()},    {"a/./deep", fs::Invalid()},
      {"./a", fs::Invalid()},        {"..", fs::Invalid()},
      {"a/..", fs::Invalid()},       {"a/../B", fs::Invalid()},
      {"../top", fs::Invalid()},
  };
  for (const Case& c : cases) {
    const fs::Node* node = nullptr;
    base::Error err = top().open(c.path, node);
    EXPECT_EQ(err.code(), c.want) << "\"" << c.path << "\": " << err.message();
    // A failed open leaves the caller's pointer as it was, here null.
    EXPECT_EQ(node, nullptr) << c.path;
  }
}

TEST(TreeSub, RootsTheTreeAtAFolder) {
  // Node 0 is the unnamed root, so "top" is an ordinary folder in it.
  fs::Tree whole(kNodes, 0);
  fs::Tree t;
  ASSERT_FALSE(whole.sub("top", t));
  const fs::Node* node = nullptr;
  ASSERT_FALSE(t.open("a/deep/f", node));
  EXPECT_EQ(node->data, "f!");

  fs::Tree a;
  // A subtree can be re-rooted again: `t` starts at "top", and `a` at the folder "a" inside it.
  ASSERT_FALSE(t.sub("a", a));
  // Paths start afresh at the new root: "a/deep/f" in `t` is "deep/f" here.
  EXPECT_EQ(walkPaths(a), (std::vector<std::string>{".", "deep", "deep/f"}));

  fs::Tree same;
  // "." gives a tree with the same root.
  ASSERT_FALSE(t.sub(".", same));
  EXPECT_EQ(walkPaths(same), walkPaths(t));

  // A file cannot be a root, and that has an error of its own, apart from a missing name and a
  // malformed path.
  EXPECT_EQ(t.sub("B", a).code(), std::errc::not_a_directory);
  EXPECT_EQ(t.sub("missing", a).code(), fs::NotExist());
  EXPECT_EQ(t.sub("/a", a).code(), fs::Invalid());
}

TEST(TreeWalk, FolderFirstThenNamesInByteOrder) {
  // "B" sorts before "a"; "a" and everything in it come before "css".
  EXPECT_EQ(walkPaths(fs::Tree(kNodes, 0)),
            (std::vector<std::string>{".", "top", "top/B", "top/a", "top/a/deep", "top/a/deep/f",
                                      "top/css", "top/css/input.css", "top/css/output.css",
                                      "top/z.txt"}));
  // The same table from node 1: the nodes are unchanged, and only the "top" prefix and the outer
  // root are gone.
  EXPECT_EQ(walkPaths(top()),
            (std::vector<std::string>{".", "B", "a", "a/deep", "a/deep/f", "css", "css/input.css",
                                      "css/output.css", "z.txt"}));
}

TEST(TreeWalk, VisitorErrorEndsTheWalk) {
  // Stops at the root, at a folder before its children, at a file two folders down, and at a file
  // in a later folder, so the error has to come up through different depths.
  for (std::string_view stop : {".", "a", "a/deep/f", "css/input.css"}) {
    std::vector<std::string> paths;
    const base::Error stopped = base::Error::Text("stop");
    base::Error err = top().walk([&](std::string_view path, const fs::Node&, const base::Error&) {
      paths.emplace_back(path);
      return path == stop ? stopped : base::Error();
    });
    EXPECT_EQ(err, stopped) << stop;
    // The path that returned the error is the last one seen, so neither its children nor its
    // siblings were visited.
    EXPECT_EQ(paths.back(), stop);
    // The visitor is not called a second time for the same path with its own error.
    EXPECT_EQ(std::count(paths.begin(), paths.end(), std::string(stop)), 1) << stop;
  }
}

// A table whose folder "bad" points past its end, and one whose children
// would come before their folder.
constexpr fs::Node kBroken[] = {
    {"", true, {}, 1, 3},
    {"bad", true, {}, 40, 2},
    {"loop", true, {}, 0, 1},
    {"ok", false, "x", 0, 0},
};

// The table has four nodes. "bad" claims children from index 40, past the end, and "loop", itself
// node 2, claims node 0, which would lead the walk back to the root without end.
TEST(TreeWalk, ReportsFoldersOutsideTheTable) {
  std::vector<std::string> seen;
  base::Error err =
      fs::Tree(kBroken, 0).walk([&](std::string_view path, const fs::Node&, const base::Error& e) {
        // A broken folder is visited twice: first as a plain entry, then with the error for its
        // children.
        seen.push_back(std::string(path) + (e ? " " + e.message() : ""));
        return base::Error();
      });
  // The visitor swallowed the errors, so the walk went on to "ok" and succeeded.
  EXPECT_FALSE(err);
  EXPECT_EQ(seen, (std::vector<std::string>{".", "bad", "bad invalid argument", "loop",
                                            "loop invalid argument", "ok"}));

  // Returning the reported error ends the walk with it.
  err = fs::Tree(kBroken, 0).walk([](std::string_view, const fs::Node&, const base::Error& e) {
    // Empty for "." and for the first visit to "bad", so the walk ends at the second visit to
    // "bad".
    return e;
  });
  EXPECT_EQ(err.code(), fs::Invalid());

  const fs::Node* node = nullptr;
  // Invalid, not NotExist: the children of "bad" cannot be searched, so nothing is known about
  // "x".
  EXPECT_EQ(fs::Tree(kBroken, 0).open("bad/x", node).code(), fs::Invalid());
  // A root index of 9 is itself outside the four nodes, so even "." cannot be opened.
  EXPECT_EQ(fs::Tree(kBroken, 9).open(".", node).code(), fs::Invalid());
  EXPECT_EQ(fs::Tree(kBroken, 9).walk([](auto...) { return base::Error(); }).code(), fs::Invalid());
}

}  // namespace
