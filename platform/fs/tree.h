#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <system_error>

#include "platform/base/error.h"

// A read-only file tree held in memory (the site's assets are compiled into
// the executable as one). Entries have a name, a size and a kind; there are
// no modification times.
namespace fs {

class SealedCopy;

struct Node {
  std::string_view name;  // "" for the root of a generated tree
  bool dir = false;
  std::string_view data;    // a file's bytes
  std::uint32_t first = 0;  // a folder's children: nodes [first, first + count),
  std::uint32_t count = 0;  // sorted by name in byte order
  // A file's sealed in-memory copy (sealed_copy.h), which the server sends
  // from; made once, as its tree is built. Null for files sent from memory.
  SealedCopy* sealed = nullptr;
  // A file's content type where its name's extension does not say it (a
  // feed is XML of its own type); "" for the file server's table.
  std::string_view type = {};

  std::size_t size() const { return data.size(); }
};

// "file does not exist" and "invalid argument", as errors of lookups.
std::error_code NotExist();
std::error_code Invalid();

class Tree {
 public:
  Tree() = default;
  // nodes[root] is the folder at the top of this tree.
  Tree(std::span<const Node> nodes, std::uint32_t root) : nodes_(nodes), root_(root) {}

  // Looks up a path relative to the top: "." is the top folder; otherwise
  // elements separated by "/", none empty, "." or "..", no leading or trailing
  // "/". A malformed path gives Invalid(), a path that names nothing (also
  // one that passes through a file) NotExist().
  base::Error open(std::string_view path, const Node*& out) const;

  // The tree rooted at the folder `path`.
  base::Error sub(std::string_view path, Tree& out) const;

  std::span<const Node> children(const Node& dir) const {
    return nodes_.subspan(dir.first, dir.count);
  }

  // Visits every entry depth-first from ".", a folder before its contents and
  // the entries of a folder in byte order of their names. Paths are relative
  // to the top and use "/". The visitor gets the error met at that entry (none
  // in a tree held in memory); an error it returns ends the walk and is
  // returned.
  using Visitor =
      std::function<base::Error(std::string_view path, const Node& node, const base::Error& err)>;
  base::Error walk(const Visitor& visit) const;

 private:
  std::span<const Node> nodes_;
  std::uint32_t root_ = 0;
};

}  // namespace fs
