#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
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
  // What an address of a page is answered with.
  struct Answer {
    fs::Node document, fragment;
    int status;
    int path_lines;  // bundle::Answer::path_lines
  };

  // An old address of a page and the page's address it leads to.
  struct Alias {
    std::string_view path;    // "/blog/2019/x.html"
    std::string_view target;  // "/en/garden"
  };

  const std::vector<File>& files() const { return files_; }
  const std::vector<Alias>& aliases() const { return aliases_; }  // by path
  // The home page of `lang`, and its answer for an address without a page;
  // null for a language the site was not built with.
  const Answer* home(std::string_view lang) const;
  const Answer* not_found(std::string_view lang) const;
  // The page of the home page's tiles whose number, as a request names it,
  // is `number` ("2" for /<lang>/page/2); null for any other number.
  const Answer* tile_page(std::string_view lang, std::string_view number) const;
  // The answer for `uid` in `lang`: the page, or the page saying that it
  // is in other languages only; null for an unknown page.
  const Answer* page(std::string_view lang, std::string_view uid) const;

 private:
  Bundle() = default;
  std::string read(const Place& place);

  struct Language {
    std::string_view code;
    const Answer* home = nullptr;
    const Answer* not_found = nullptr;
    std::span<const Answer> tile_pages;  // pages 2, 3, ...
    std::unordered_map<std::string_view, const Answer*> pages;
  };
  const Language* language(std::string_view code) const;

  std::vector<File> files_;
  std::vector<Answer> answers_;
  std::vector<Language> languages_;
  std::vector<Alias> aliases_;
  std::deque<fs::SealedCopy> sealed_;
};

}  // namespace page
