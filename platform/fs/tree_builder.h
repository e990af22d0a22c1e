#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/error.h"
#include "platform/fs/tree.h"

namespace fs {

// A file tree made while the program starts, from files named by their
// paths: another tree's files with more added over them (a site's over the
// built-in assets). The node table is laid out as a compiled-in tree's and
// belongs to the builder, which must outlive the trees it makes.
class TreeBuilder {
 public:
  // Adds the file at `path` ("css/a.css"), or replaces the one there. Its
  // bytes, its sealed copy (null: none) and its content type (Node::type)
  // must outlive the tree. A malformed
  // path (empty, "." or ".." elements, a leading or trailing "/"), or one
  // that runs through a file or names a folder, is an error.
  base::Error add(std::string_view path, std::string_view data, SealedCopy* sealed = nullptr,
                  std::string_view type = {});
  // Every file of `tree`, as add() takes them.
  base::Error add_all(const Tree& tree);

  // The tree of what was added; its root is an unnamed folder.
  Tree build();

 private:
  struct File {
    std::string_view data;
    SealedCopy* sealed = nullptr;
    std::string_view type;
  };
  std::map<std::string, File, std::less<>> files_;
  std::vector<Node> nodes_;
};

}  // namespace fs
