/*
 * Builds one language's documents in a single pass over each page's lines, steered by a count of
 * "---" lines and a flag for being inside a fence.
 */
#pragma once

// The example site's pages as search documents, read roughly from their
// Markdown (front matter's title and description, "#" lines as headings,
// fenced blocks as code), for the search's fuzz targets.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "internal/components/search/index_writer.h"

namespace fuzzing {

inline std::vector<search::Document> ExampleSiteDocuments(std::string_view lang) {
  std::vector<search::Document> docs;
  // QUILL_EXAMPLE_SITE comes from the build; the iterator below throws if the folder is not there.
  const std::filesystem::path pages = std::filesystem::path(QUILL_EXAMPLE_SITE) / "pages";
  std::vector<std::filesystem::path> files;
  for (const auto& e : std::filesystem::directory_iterator(pages)) {
    const auto file = e.path() / ("index." + std::string(lang) + ".md");
    if (std::filesystem::exists(file)) files.push_back(file);
  }
  // A directory is listed in no fixed order; sorting gives the same documents, and so the same
  // index, on each run.
  std::sort(files.begin(), files.end());
  for (const auto& file : files) {
    std::ifstream in(file);
    search::Document d;
    d.url = "/" + std::string(lang) + "/" + file.parent_path().filename().string();
    int dashes = 0;
    bool code = false;
    for (std::string line; std::getline(in, line);) {
      // Up to the second "---" lines are front matter; a later "---" is body text.
      if (dashes < 2) {
        if (line == "---") ++dashes;
        if (line.starts_with("title: ")) d.title = line.substr(7);
        if (line.starts_with("description: ")) d.description = line.substr(13);
        if (line.starts_with("date: ")) d.date = line.substr(6, 10);
        continue;
      }
      // Tested before "#", so that a "# note" inside a fence stays code; the fence line itself is
      // dropped.
      if (line.starts_with("```")) {
        code = !code;
      } else if (code) {
        d.code += line + "\n";
      } else if (line.starts_with("#")) {
        d.headings += line + "\n";
      } else {
        d.body += line + "\n";
      }
    }
    d.tags.push_back({d.title, d.url + "#tag"});
    docs.push_back(d);
  }
  return docs;
}

}  // namespace fuzzing
