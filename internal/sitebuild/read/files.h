#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// The files of a site folder.
namespace sitebuild {

// The files below `dir`, relative to it with "/" between names, in byte
// order; names beginning with "." are left out with all below them.
std::vector<std::string> ListFiles(const std::filesystem::path& dir);

// The bytes of the file at `path`; nothing when it cannot be read.
std::optional<std::string> ReadWholeFile(const std::filesystem::path& path);

}  // namespace sitebuild
