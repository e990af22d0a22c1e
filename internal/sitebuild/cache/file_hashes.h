#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace sitebuild {

// The hashes of the files a bundle copies from disk, kept in a file from one
// run of the site tool to the next: a file with the size and time it had
// then is copied without being read again.
class FileHashes {
 public:
  // Reads what `list` holds; a missing or damaged list holds nothing.
  explicit FileHashes(std::filesystem::path list);

  std::optional<std::uint64_t> find(const std::filesystem::path& file, std::uintmax_t size,
                                    long long mtime) const;
  void note(const std::filesystem::path& file, std::uintmax_t size, long long mtime,
            std::uint64_t hash);
  // Writes the hashes noted in this run, and no others.
  void save() const;

 private:
  struct Entry {
    std::uintmax_t size = 0;
    long long mtime = 0;
    std::uint64_t hash = 0;
  };
  std::filesystem::path list_;
  std::map<std::string, Entry> before_, now_;
};

// A file's time of last change, as the hashes note it.
long long ModifiedAt(const std::filesystem::path& file);

}  // namespace sitebuild
