#pragma once

#include <deque>
#include <string>

#include "internal/components/page/bundle.h"
#include "internal/components/search/index_reader.h"
#include "internal/components/translate/resource.h"
#include "platform/base/error.h"
#include "web/layouts/shell.h"

namespace handlesearch {

// The search of one language of a site, as its bundle carries it
// (web/site/search_page.h): the index, read in place, and the page of
// results with its holes.
struct Search {
  std::string lang;    // "de"
  std::string path;    // under the language: "/suche"
  std::string action;  // the whole address: "/de/suche"
  search::Index index;
  layouts::Shell page, fragment;
};

// The searches `bundle` carries, one for each of the `languages` it has an
// index of, in place in it, so that it must outlive them; an error, which
// names the blob, for one that is damaged or without its page. Nothing in
// proportion to the indexes' size is read.
base::Error OpenSearches(const page::Bundle& bundle, translate::Languages languages,
                         std::deque<Search>& out);

}  // namespace handlesearch
