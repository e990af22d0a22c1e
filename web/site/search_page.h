#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "web/layouts/shell.h"

// A site's search page, as the site tool renders it into the bundle and the
// server answers it. For each language with a search, three named blobs:
//   search/<lang>           the search's index (search/index_format.h)
//   search/<lang>/page      the whole page of results, a layouts::Shell
//   search/<lang>/fragment  its fragment, a layouts::Shell
// The shells are the page rendered with a hole where each part of a
// request's own goes.
namespace site::search_page {

// The document's title before the site's name: the query and "Suche".
inline constexpr char kTitle = 't';
// The query as it counted, as text: the header's field.
inline constexpr char kQuery = 'q';
// After each language link's address, "?q=" and the query, where there is one.
inline constexpr char kQueryInURL = 'u';
// The header's search form, swapped in out of band, where the fragment
// answers a request that did not come from the form.
inline constexpr char kForm = 'f';
// The results, below the page's heading.
inline constexpr char kResults = 'r';

inline std::string BlobName(std::string_view lang, std::string_view part = {}) {
  std::string name = "search/" + std::string(lang);
  if (!part.empty()) name.append("/").append(part);
  return name;
}

// The holes of each shell, in their order, for a site of `languages`.
inline std::string PageHoles(std::size_t languages) {
  return std::string{kTitle, kQuery} + std::string(languages, kQueryInURL) + kResults;
}
inline std::string FragmentHoles(std::size_t languages) {
  return std::string{kTitle} + std::string(languages, kQueryInURL) + kForm + kResults;
}

}  // namespace site::search_page
