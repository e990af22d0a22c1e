#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fs/sealed_copy.h"
#include "platform/fs/tree.h"

namespace page {

// A site bundle (bundle_format.h) as the server reads it: checked whole when
// it is opened, then read-only, so any number of requests may use it.
class Bundle {
 public:
  // Where the bundle's bytes lie: in memory, and, for sending them with
  // sendfile(2), in an open file that nothing changes while the program
  // runs (its executable), at `offset`; fd -1 when there is none.
  struct Place {
    std::string_view bytes;
    int fd = -1;
    std::int64_t offset = 0;
    // The bytes are a mapping of that file that nothing writes to, whose
    // pages may be given back once read: they come back from the file
    // when they are read again.
    bool mapped = false;
  };

  // The bundle at `place`, which must outlive it; null, with `error` saying
  // what is wrong, when the bytes are not a whole bundle of this format.
  static std::unique_ptr<const Bundle> Open(const Place& place, std::string& error);

  // A file of the site's asset tree, its bytes with their sealed copy.
  struct File {
    std::string_view path;  // "garden/cover-800w.webp"
    std::string_view data;
    fs::SealedCopy* sealed;  // null for small files, which are sent from memory
    std::string_view type;   // fs::Node::type
  };
  // A row of the site's table: an address and its answer (bundle::RowEntry).
  struct Row {
    std::string_view lang;  // "" outside the language prefixes
    std::string_view path;  // "/garden", "/page/*"
    int status;
    std::string_view type;  // "" for a page
    fs::Node page;          // the whole page; a file's bytes
    fs::Node fragment;
    fs::Node restore;         // the whole page where the row has no page of its own for it
    std::string_view target;  // an alias's
  };
  // An old address of a page and the page's address it leads to: a row
  // with a target.
  struct Alias {
    std::string_view path;    // "/blog/2019/x.html"
    std::string_view target;  // "/en/garden"
  };

  const std::vector<File>& files() const { return files_; }
  const std::vector<Row>& rows() const { return rows_; }          // by language, then path
  const std::vector<Alias>& aliases() const { return aliases_; }  // by path
  // The row that answers `path` in `lang`: its own, else its folder's
  // fallback ("/page/*" for "/page/7"; none for a path that ends in "/");
  // null when there is neither. Allocates nothing.
  const Row* answer(std::string_view lang, std::string_view path) const;
  // The named blob `name`; empty when the bundle has none of that name.
  std::string_view blob(std::string_view name) const;

 private:
  Bundle() = default;
  std::string read(const Place& place);

  // The row of `lang` whose path is `folder` followed by `name`.
  const Row* find(std::string_view lang, std::string_view folder, std::string_view name) const;

  struct NamedBlob {
    std::string_view name, bytes;
  };
  std::vector<File> files_;
  std::vector<Row> rows_;
  std::vector<Alias> aliases_;
  std::vector<NamedBlob> blobs_;
  std::deque<fs::SealedCopy> sealed_;
};

}  // namespace page
