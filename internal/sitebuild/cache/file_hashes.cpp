/*
 * Carries file hashes from one run to the next through two maps. The constructor fills one from
 * the list on disk, and find() answers from it alone. note() fills the other, which save() writes,
 * so a file not noted again drops out of the list.
 */
#include "internal/sitebuild/cache/file_hashes.h"

#include <fstream>
#include <sstream>

namespace sitebuild {

namespace fs = std::filesystem;

namespace {

// The list's first line: a list of another shape is not read.
constexpr std::string_view kVersion = "file hashes 2";

}  // namespace

FileHashes::FileHashes(fs::path list) : list_(std::move(list)) {
  std::ifstream in(list_);
  std::string line;
  if (!std::getline(in, line) || line != kVersion) return;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string file;
    if (!std::getline(fields, file, '\t')) continue;
    Entry e;
    auto stamp = ReadStamp(fields);
    // The hash follows the stamp's six numbers on the line; a line that fails to parse is skipped
    // and the rest still read.
    if (stamp && fields >> std::hex >> e.hash) {
      e.stamp = *stamp;
      before_[file] = e;
    }
  }
}

std::optional<std::uint64_t> FileHashes::find(const fs::path& file, const FileStamp& now) const {
  auto it = before_.find(file.string());
  if (it == before_.end() || !Unchanged(it->second.stamp, now)) return std::nullopt;
  return it->second.hash;
}

void FileHashes::note(const fs::path& file, const FileStamp& stamp, std::uint64_t hash) {
  now_[file.string()] = {stamp, hash};
}

void FileHashes::save() const {
  std::error_code ec;
  fs::create_directories(list_.parent_path(), ec);
  const fs::path part = list_.string() + ".part";
  {
    std::ofstream out(part);
    out << kVersion << '\n';
    // std::hex stays set on the stream: without std::dec the next stamp would be written in hex,
    // while ReadStamp reads decimal.
    for (const auto& [file, e] : now_)
      out << file << '\t' << e.stamp << ' ' << std::hex << e.hash << std::dec << '\n';
  }
  fs::rename(part, list_, ec);
}

}  // namespace sitebuild
