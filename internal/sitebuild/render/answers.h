#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "internal/sitebuild/read/site.h"

namespace sitebuild {

// Every answer a site's pages give, rendered with the server's own page
// templates when the site is built.
struct Answers {
  struct Answer {
    std::string document;  // the whole page
    std::string fragment;  // for the partial navigation script
    int status = 200;
    int path_lines = 0;  // of a whole page's log (page/bundle_format.h)
  };
  struct Page {
    std::string lang, uid;
    std::size_t answer;
  };
  struct Language {
    std::string lang;
    std::size_t home, not_found;
    std::vector<std::size_t> tile_pages;  // pages 2, 3, ... of the home page's tiles, in a row
  };
  // An old address and the page it leads to, "/en/garden".
  struct Alias {
    std::string path, target;
  };
  std::vector<Answer> answers;
  std::vector<Page> pages;          // by language, then uid
  std::vector<Language> languages;  // by code
  std::vector<Alias> aliases;       // by path
};

// Renders with the texts of `service`. With `live_reload`, every whole page carries the script of
// the development build's live reload (web/layouts/live_reload.h).
Answers RenderSite(const Site& site, const translate::Service& service, bool live_reload = false);

}  // namespace sitebuild
