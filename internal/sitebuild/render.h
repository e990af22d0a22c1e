#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "internal/sitebuild/site.h"
#include "web/components/picture.h"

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

// With `live_reload`, every whole page carries the script of the
// development build's live reload (web/layouts/live_reload.h).
Answers RenderSite(const Site& site, bool live_reload = false);

// A picture of the page `uid` at its addresses in the asset tree.
components::Variants Addresses(const std::string& uid, const PictureSet& set);

// The markup of a picture in the text of the page `uid`.
std::string TextPicture(const std::string& uid, const PictureSet& set, const std::string& alt,
                        const std::string& title);

// The address of the page's file `name` in the asset tree: "/<uid>/<name>",
// with every byte but letters, digits, "-", ".", "_", "~" and "/"
// percent-encoded, so that it is safe in a URL, in a srcset list and in any
// HTML attribute.
std::string FilePath(std::string_view uid, std::string_view name);

}  // namespace sitebuild
