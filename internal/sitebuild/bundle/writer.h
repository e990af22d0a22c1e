#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "internal/sitebuild/cache/file_hashes.h"
#include "internal/sitebuild/pictures/pictures.h"
#include "internal/sitebuild/read/site.h"
#include "internal/sitebuild/render/answers.h"

namespace sitebuild {

// A file of the site's asset tree: a file on disk, or text made here; its
// content type where the file's extension does not give it.
struct TreeFile {
  std::filesystem::path source;
  std::string text;
  std::string type = {};
};

// The site's files as the server adds them to its built-in assets: the
// sitemap, robots.txt and the stylesheet, the files of static/ (over those
// three), each
// page's files and its pictures' variants; by path in the tree.
std::map<std::string, TreeFile> SiteFiles(const Site& site, const Pictures& pictures);

// Writes the site's bundle (internal/components/page/bundle_format.h) into
// `out` from its current position on, which is taken as the bundle's first
// byte, and leaves `out` at its end. A file whose hash `hashes` knows from
// a run before is copied without being read. False, with `error` set, when
// a file cannot be read or written.
bool WriteBundle(const Answers& answers, const std::map<std::string, TreeFile>& files,
                 FileHashes& hashes, std::FILE* out, std::string& error);

}  // namespace sitebuild
