#include "internal/sitebuild/cache/file_hashes.h"

#include <fstream>
#include <sstream>

namespace sitebuild {

namespace fs = std::filesystem;

long long ModifiedAt(const fs::path& file) {
  std::error_code ec;
  return static_cast<long long>(fs::last_write_time(file, ec).time_since_epoch().count());
}

FileHashes::FileHashes(fs::path list) : list_(std::move(list)) {
  std::ifstream in(list_);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string file;
    Entry e;
    if (std::getline(fields, file, '\t') && fields >> e.size >> e.mtime >> std::hex >> e.hash)
      before_[file] = e;
  }
}

std::optional<std::uint64_t> FileHashes::find(const fs::path& file, std::uintmax_t size,
                                              long long mtime) const {
  auto it = before_.find(file.string());
  if (it == before_.end() || it->second.size != size || it->second.mtime != mtime)
    return std::nullopt;
  return it->second.hash;
}

void FileHashes::note(const fs::path& file, std::uintmax_t size, long long mtime,
                      std::uint64_t hash) {
  now_[file.string()] = {size, mtime, hash};
}

void FileHashes::save() const {
  std::error_code ec;
  fs::create_directories(list_.parent_path(), ec);
  const fs::path part = list_.string() + ".part";
  {
    std::ofstream out(part);
    for (const auto& [file, e] : now_)
      out << file << '\t' << e.size << ' ' << e.mtime << ' ' << std::hex << e.hash << std::dec
          << '\n';
  }
  fs::rename(part, list_, ec);
}

}  // namespace sitebuild
