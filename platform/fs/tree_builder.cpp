/*
 * Collects files in a map sorted by full path and lays them out as a flat node table. add() checks
 * a path against the files already present, so the map never holds a name that is both file and
 * folder. build() relies on that: it first splits the paths into linked folder records, then walks
 * those records through a queue and appends nodes. Names in the nodes are views into the map's
 * keys, and data and types are views into the caller's memory.
 */
#include "platform/fs/tree_builder.h"

#include <deque>

namespace fs {

namespace {

bool ValidElements(std::string_view path) {
  for (;;) {
    const std::size_t slash = path.find('/');
    const std::string_view elem = path.substr(0, slash);
    if (elem.empty() || elem == "." || elem == "..") return false;
    if (slash == std::string_view::npos) return true;
    path.remove_prefix(slash + 1);
  }
}

Node FolderNode(std::string_view name) {
  Node n;
  n.name = name;
  n.dir = true;
  return n;
}

}  // namespace

base::Error TreeBuilder::add(std::string_view path, std::string_view data, SealedCopy* sealed,
                             std::string_view type) {
  if (!ValidElements(path)) return Invalid();
  // A file may not stand where another path needs a folder, nor the reverse.
  for (std::size_t slash = path.find('/'); slash != std::string_view::npos;
       slash = path.find('/', slash + 1))
    if (files_.contains(path.substr(0, slash))) return Invalid();
  // The slash limits the search to what lies under `path`. For "a" the first key not less than
  // "a/" is looked up: "a/x" is a clash, while "a-b" and "a.txt" are not.
  const std::string below = std::string(path) + "/";
  if (auto it = files_.lower_bound(below); it != files_.end() && it->first.starts_with(below))
    return Invalid();
  files_.insert_or_assign(std::string(path), File{data, sealed, type});
  return {};
}

base::Error TreeBuilder::add_all(const Tree& tree) {
  return tree.walk([this](std::string_view path, const Node& node, const base::Error& err) {
    // A returned error ends the walk, and files added before it stay in the builder.
    if (err) return err;
    return node.dir ? base::Error() : add(path, node.data, node.sealed, node.type);
  });
}

// Breadth first, as the compiled-in trees: node 0 is the root, and each
// folder's children follow one another, sorted by name in byte order, after
// every node queued before them.
Tree TreeBuilder::build() {
  struct Folder {
    std::map<std::string_view, Folder*> folders;
    std::map<std::string_view, const File*> files;
  };
  // A deque, because emplace_back leaves its elements where they are and the Folder pointers stay
  // valid.
  std::deque<Folder> folders(1);
  for (const auto& [path, file] : files_) {
    Folder* at = &folders.front();
    std::string_view rest = path;
    for (std::size_t slash; (slash = rest.find('/')) != std::string_view::npos;) {
      Folder*& sub = at->folders[rest.substr(0, slash)];
      if (!sub) sub = &folders.emplace_back();
      at = sub;
      rest.remove_prefix(slash + 1);
    }
    at->files[rest] = &file;
  }

  // Each build refills the same table, so a tree from an earlier build must not be used after
  // this.
  nodes_.clear();
  nodes_.push_back(FolderNode(""));
  struct Queued {
    const Folder* folder;
    std::size_t node;
  };
  std::deque<Queued> queue{{&folders.front(), 0}};
  while (!queue.empty()) {
    const auto [folder, index] = queue.front();
    queue.pop_front();
    // Folders and files of one folder, merged into byte order of their names.
    std::map<std::string_view, const void*> names;
    // Null marks a folder.
    for (const auto& [name, sub] : folder->folders) names.emplace(name, nullptr);
    for (const auto& [name, file] : folder->files) names.emplace(name, file);
    // The children are appended next, in one run. With files "a/x" and "b" the root gets first 1
    // and count 2, then "a" gets first 3 and count 1.
    nodes_[index].first = static_cast<std::uint32_t>(nodes_.size());
    nodes_[index].count = static_cast<std::uint32_t>(names.size());
    for (const auto& [name, file] : names) {
      if (file) {
        const File& f = *static_cast<const File*>(file);
        nodes_.push_back(Node{name, false, f.data, 0, 0, f.sealed, f.type});
      } else {
        // The size before the push is the index the folder's node is about to get.
        queue.push_back({folder->folders.at(name), nodes_.size()});
        nodes_.push_back(FolderNode(name));
      }
    }
    // Only a root without files gets here, as every other folder came from a file's path.
    if (names.empty()) nodes_[index].first = 0;
  }
  return Tree(nodes_, 0);
}

}  // namespace fs
