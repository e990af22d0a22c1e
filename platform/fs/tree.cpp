#include "platform/fs/tree.h"

#include <algorithm>
#include <string>

namespace fs {
namespace {

enum class Code { kNotExist = 1, kInvalid };

class Category : public std::error_category {
 public:
  const char* name() const noexcept override { return "fs"; }

  std::string message(int code) const override {
    switch (static_cast<Code>(code)) {
      case Code::kNotExist:
        return "file does not exist";
      case Code::kInvalid:
        return "invalid argument";
    }
    return "unknown fs error";
  }

  // Lets callers test against the portable conditions too.
  std::error_condition default_error_condition(int code) const noexcept override {
    switch (static_cast<Code>(code)) {
      case Code::kNotExist:
        return std::errc::no_such_file_or_directory;
      case Code::kInvalid:
        return std::errc::invalid_argument;
    }
    return {code, *this};
  }
};

const Category& category() {
  static const Category c;
  return c;
}

// The rules of a path relative to the top: "." alone, or non-empty elements
// other than "." and ".." separated by single slashes.
bool validPath(std::string_view path) {
  if (path == ".") return true;
  while (true) {
    std::size_t slash = path.find('/');
    std::string_view elem = path.substr(0, slash);
    if (elem.empty() || elem == "." || elem == "..") return false;
    if (slash == std::string_view::npos) return true;
    path.remove_prefix(slash + 1);
  }
}

// A folder's children must lie in the table after the folder itself; that
// rules out loops, so a walk over a hand-made table always ends too.
bool inTable(std::span<const Node> nodes, const Node& dir) {
  const auto self = static_cast<std::size_t>(&dir - nodes.data());
  return dir.first > self && dir.first <= nodes.size() && dir.count <= nodes.size() - dir.first;
}

}  // namespace

std::error_code NotExist() {
  return {static_cast<int>(Code::kNotExist), category()};
}
std::error_code Invalid() {
  return {static_cast<int>(Code::kInvalid), category()};
}

base::Error Tree::open(std::string_view path, const Node*& out) const {
  if (!validPath(path) || root_ >= nodes_.size()) return Invalid();
  const Node* node = &nodes_[root_];
  if (path != ".") {
    while (!path.empty()) {
      std::size_t slash = path.find('/');
      std::string_view elem = path.substr(0, slash);
      path.remove_prefix(slash == std::string_view::npos ? path.size() : slash + 1);
      if (!node->dir || node->count == 0) return NotExist();
      if (!inTable(nodes_, *node)) return Invalid();
      auto kids = children(*node);
      auto it =
          std::lower_bound(kids.begin(), kids.end(), elem,
                           [](const Node& n, std::string_view name) { return n.name < name; });
      if (it == kids.end() || it->name != elem) return NotExist();
      node = &*it;
    }
  }
  out = node;
  return {};
}

base::Error Tree::sub(std::string_view path, Tree& out) const {
  const Node* node = nullptr;
  if (base::Error err = open(path, node)) return err;
  if (!node->dir) return std::make_error_code(std::errc::not_a_directory);
  out = Tree(nodes_, static_cast<std::uint32_t>(node - nodes_.data()));
  return {};
}

namespace {

// One entry and, for a folder, everything below it. `path` is the entry's path
// and is restored before returning, so one buffer serves the whole walk.
base::Error walkFrom(std::span<const Node> nodes, const Node& node, bool top, std::string& path,
                     const Tree::Visitor& visit) {
  if (base::Error err = visit(path, node, {})) return err;
  if (!node.dir || node.count == 0) return {};
  if (!inTable(nodes, node)) {
    // Like a folder that cannot be read: the visitor decides whether that ends the walk.
    return visit(path, node, Invalid());
  }
  const std::size_t len = path.size();
  for (const Node& child : nodes.subspan(node.first, node.count)) {
    if (top) {
      path.assign(child.name);
    } else {
      path.push_back('/');
      path.append(child.name);
    }
    base::Error err = walkFrom(nodes, child, false, path, visit);
    if (top) {
      path.assign(".");
    } else {
      path.resize(len);
    }
    if (err) return err;
  }
  return {};
}

}  // namespace

base::Error Tree::walk(const Visitor& visit) const {
  if (root_ >= nodes_.size()) return Invalid();
  std::string path = ".";
  path.reserve(256);
  return walkFrom(nodes_, nodes_[root_], true, path, visit);
}

}  // namespace fs
