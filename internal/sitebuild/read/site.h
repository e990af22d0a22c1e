#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/components/translate/resource.h"
#include "internal/sitebuild/markdown/markdown.h"
#include "internal/sitebuild/pictures/pictures.h"
#include "internal/sitebuild/problems.h"
#include "internal/sitebuild/read/config.h"
#include "internal/sitebuild/read/dates.h"
#include "internal/sitebuild/read/names.h"

namespace sitebuild {

// A site folder as the server is built from it:
//
//   site.yaml                  the site's name, its public URL, the home pages,
//                              the feeds' author, the menus, the tags' labels
//   home.<lang>.md             optional: Markdown above the tiles of a home page
//   pages/<uid>/index.<lang>.md   a page in a language: front matter, Markdown;
//                              at /<lang>/<uid>, or at its own slug
//   pages/<uid>/<file>         the page's own files, served at /<uid>/<file>
//   static/<file>              added to the root of the asset tree
//
// Names beginning with "." are left out, as they are from the asset tree.
struct Site {
  Config config;
  std::vector<std::string> languages;  // of the server, sorted

  struct Translation {
    std::string lang;
    std::string file;  // "pages/<uid>/index.<lang>.md"
    std::string title, description, cover_alt;
    std::optional<PictureSet> cover;
    std::string body;  // HTML
    long long weight = 0;
    std::optional<Date> date = {}, updated = {};
    int date_line = 0;
    Outline outline = {};  // its headings, its links to the site and its text
    bool search = true;    // in the search's index
    // Its own address under its language, as "slug" gives it: "" for the
    // folder's name.
    std::string slug = {};
    int slug_line = 0;
    // Its tags, keys of config.tags, as written.
    struct TagKey {
      std::string key;
      int line = 0;
    };
    std::vector<TagKey> tags = {};
  };
  // An old address, answered with a redirect to the page in `lang`: a path
  // from the root as the front matter of `file` gives it at `line`
  // (`written`), decoded (`path`) once the aliases are checked.
  struct Alias {
    std::string path, lang, file;
    int line = 0;
    std::string written = path;
  };
  // A page in every language it has: the folder pages/<uid>/.
  struct PageFolder {
    std::string uid;
    std::vector<Translation> translations;  // by language; drafts are left out
    std::vector<std::string> files;         // its own files, relative to its folder
    std::vector<std::string> made;          // the pictures' variants, relative too
    std::filesystem::path dir;
    std::vector<Alias> aliases;  // of its translations
  };
  std::vector<PageFolder> pages;  // by uid; a page whose every file is a draft is left out

  // A language's home.<lang>.md, shown above its home page's tiles.
  struct HomeText {
    std::string lang;
    std::string file;  // "home.<lang>.md"
    std::string body;  // HTML
    Outline outline;
  };
  std::vector<HomeText> home_texts;  // by language; none where there is no file

  // The site's static/ files, relative to static/.
  std::vector<std::string> static_files;
  // The top-level names no page, alias or file may take, with what takes them.
  TakenNames taken;
  std::filesystem::path dir;
};

// Reads the site folder `dir` with the texts and languages of `service`.
// `builtin` are the paths of the server's own assets, whose top-level names
// no page may take. Pictures are asked of `pictures`. What is wrong goes to
// `problems`; the site is of use only when there is none. The pages are
// read on up to `threads` threads; the site and its problems are the same
// for any number. What a site's texts link to is checked afterwards, once
// all of it is read (check/site_checks.h).
Site ReadSite(const std::filesystem::path& dir, const std::vector<std::string>& builtin,
              const translate::Service& service, Pictures& pictures, Problems& problems,
              unsigned threads = 1);

}  // namespace sitebuild
