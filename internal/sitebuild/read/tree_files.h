#pragma once

#include <filesystem>
#include <map>
#include <string>

#include "internal/sitebuild/pictures/pictures.h"
#include "internal/sitebuild/read/site.h"

namespace sitebuild {

// A file of the site's asset tree, on disk; its content type where the
// file's extension does not give it.
struct TreeFile {
  std::filesystem::path source;
  std::string type = {};
};
using TreeFiles = std::map<std::string, TreeFile>;  // by path in the tree: "garden/plan.pdf"

// The site's files as the server adds them to its built-in assets: the
// files of static/, each page's files and its pictures' variants. The
// files the site tool makes (the sitemap, the feeds) are rows of its table.
TreeFiles SiteFiles(const Site& site, const Pictures& pictures);

}  // namespace sitebuild
