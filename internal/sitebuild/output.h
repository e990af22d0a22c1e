#pragma once

#include <filesystem>
#include <string>

#include "internal/sitebuild/pictures.h"
#include "internal/sitebuild/site.h"

namespace sitebuild {

// Writes into `out` what the server is built from:
//   tree/        the asset tree: the server's own files (`builtin`), the
//                site's static/ files over them, each page's files and its
//                pictures' variants, sitemap.xml and robots.txt, as links to
//                the files where they lie;
//   tree.txt     its listing, for platform/fs/embed_tree.cmake;
//   site_data.cpp, site_text.bin   the pages (page::CompiledSite).
// Each is replaced whole once it is complete, tree/ first and
// site_data.cpp last. False, with `error` set, when a file cannot be written.
bool WriteOutput(const Site& site, const std::filesystem::path& builtin, const Pictures& pictures,
                 const std::filesystem::path& out, std::string& error);

}  // namespace sitebuild
