#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "internal/sitebuild/cache/file_stamp.h"

namespace sitebuild {

// The hashes of the files a bundle copies from disk, kept in a file from one
// run of the site tool to the next: a file whose stamp shows it unchanged
// since then (file_stamp.h) is copied without being read again.
class FileHashes {
 public:
  // Reads what `list` holds; a missing or damaged list, or one of another
  // version of the tool, holds nothing.
  explicit FileHashes(std::filesystem::path list);

  // The hash of `file`'s bytes, when they are what they were as it was noted.
  std::optional<std::uint64_t> find(const std::filesystem::path& file, const FileStamp& now) const;
  void note(const std::filesystem::path& file, const FileStamp& stamp, std::uint64_t hash);
  // Writes the hashes noted in this run, and no others.
  void save() const;

 private:
  struct Entry {
    FileStamp stamp;
    std::uint64_t hash = 0;
  };
  std::filesystem::path list_;
  std::map<std::string, Entry> before_, now_;
};

}  // namespace sitebuild
