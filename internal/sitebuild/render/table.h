#pragma once

#include <deque>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A site as its server answers it: one table of addresses, (language or
// none, path) -> answer, which the site tool renders once. The bundle
// stores it, the server answers by one lookup in it, and the sitemap, the
// feeds' links, the aliases' targets and the link check read it. A new kind
// of page is new rows.
namespace sitebuild {

class Table {
 public:
  // A language and a path under it.
  struct Alternate {
    std::string lang, path;
  };
  struct Row {
    // The address: a language ("de"; "" outside the language prefixes) and
    // a path, decoded, under it: "/", "/garden", "/page/2",
    // "/blog/2019/x.html". A last segment "*" makes the row its folder's
    // fallback: "/page/*" answers every path directly below /page that
    // has no row of its own, but not /page/ itself.
    std::string lang, path;
    // The answer.
    int status = 200;
    std::string type = {};      // "" for an HTML page; else a file's content type
    std::string page = {};      // the whole page; a file's bytes
    std::string fragment = {};  // for the partial navigation script
    std::string restore = {};   // for the restoring of a history entry; "": the whole page
    std::string target = {};    // an alias's: the address it leads to, "/en/garden"
    // For the site tool alone; none of it goes into the bundle.
    std::string shows = {};             // the uid of the page it shows in `lang`, if any
    std::vector<std::string> ids = {};  // of the elements of `page`, sorted
    std::vector<Alternate> alternates =
        {};                   // it in each language, for the sitemap; none: not in it
    std::string origin = {};  // what makes it, for a clash: "the page pages/garden"
  };

  // Adds `row` and returns it; null when its address is taken, and find()
  // gives the row that has it.
  Row* add(Row row);

  // The row of the address itself.
  const Row* find(std::string_view lang, std::string_view path) const;
  // The row that answers `path` in `lang`, as the server finds it: its
  // own, else its folder's fallback, unless the path ends in "/".
  const Row* answer(std::string_view lang, std::string_view path) const;
  // The row that shows the page `uid` in `lang`.
  const Row* showing(std::string_view uid, std::string_view lang) const;

  // Every row in the order it was added (the sitemap's).
  const std::deque<Row>& rows() const { return rows_; }
  std::deque<Row>& rows() { return rows_; }

 private:
  using Key = std::pair<std::string, std::string>;
  std::deque<Row> rows_;
  std::map<Key, Row*> by_address_;
  std::map<Key, Row*> by_page_;  // uid, language
};

// What a site carries beside its table: bytes of other kinds under names
// of their own, such as the search's index of a language ("search/de"),
// which the bundle stores as named blobs.
using NamedBlobs = std::map<std::string, std::string>;

// Where a row is, as a link names it: "/de/garden", "/de/", "/sitemap.xml".
std::string Address(const Table::Row& row);
std::string Address(std::string_view lang, std::string_view path);

// An address as an absolute URL under the site's `base_url`, every byte of
// it that a URL does not carry as it is (a space, a quote, a letter beyond
// ASCII of a tag's label: "/de/tags/café") percent-encoded.
std::string AbsoluteURL(std::string_view base_url, std::string_view address);

}  // namespace sitebuild
