#pragma once

#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "internal/sitebuild/problems.h"
#include "internal/sitebuild/read/files.h"
#include "internal/sitebuild/read/tags.h"

namespace sitebuild {

// What site.yaml says.
struct Config {
  std::string name;
  std::string base_url;  // https://..., without a final "/"
  struct Home {
    std::string title, description;
  };
  std::map<std::string, Home> home;  // by language code
  // The tiles a home page shows; the rest follow on pages of their own.
  long long per_page = 24;
  std::string author;  // the feeds' author
  // Links shown in the footer of every page of a language.
  struct MenuLink {
    std::string title;
    std::string url;  // "/<lang>/<uid>" or an https: URL
    int line = 0;     // of the url
  };
  std::map<std::string, std::vector<MenuLink>> menu;  // by language code
  // The tags the pages name by key, with their labels.
  Tags tags;
  // Addresses that are gone (410), as written at their lines; which
  // language each is under and the path under it are set once the site is
  // read (check/gone.h).
  struct Gone {
    std::string written;
    int line = 0;
    std::string lang = {}, path = {};
  };
  std::vector<Gone> gone;
};

// Reads the folder's site.yaml; what is missing or wrong goes to `problems`.
// `languages` are the site's language codes.
Config ReadConfig(const SiteFolder& folder, std::span<const std::string> languages,
                  Problems& problems);

// Whether `url` is an https URL of a host, without query or fragment.
bool IsBaseURL(std::string_view url);

}  // namespace sitebuild
