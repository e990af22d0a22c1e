#pragma once

#include <span>
#include <string_view>

#include "internal/components/page/site.h"

namespace layouts {

// What a site build's document says about the page it holds. The texts must
// outlive the render; they are escaped already, as the site's texts are
// (page/site.h), except a title that says otherwise.
struct Document {
  std::string_view title = {};
  bool title_escaped = true;  // false: plain text, escaped when written (the 404's)
  // The site's name: the header's link, and after `title` in the document's
  // title unless the title is the name already.
  std::string_view name = {};
  bool title_is_whole = false;        // the home pages' titles stand alone
  std::string_view description = {};  // "" writes no description
  // The languages the page exists in; a language link to another leads to
  // that language's home page. every_language: the home pages.
  std::span<const page::Translation> languages = {};
  bool every_language = false;
  int status = 200;

  bool has_language(std::string_view lang) const {
    if (every_language) return true;
    for (const page::Translation& t : languages)
      if (t.lang == lang) return true;
    return false;
  }
};

}  // namespace layouts
