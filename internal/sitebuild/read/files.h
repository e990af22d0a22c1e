#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/sitebuild/problems.h"

namespace sitebuild {

// A site folder's files, as the tool may read them: those that lie in the
// folder once every symbolic link on the way to them is resolved. A site
// folder often comes from a repository that others write to, and what the
// tool reads is built into a server and served, so a link that leads out of
// the folder is a problem of its file; one that stays inside is followed.
class SiteFolder {
 public:
  // The folder `dir`, which may itself be reached through a link.
  explicit SiteFolder(const std::filesystem::path& dir);

  // Where `rel` ("pages/garden/index.de.md") lies.
  std::filesystem::path path(std::string_view rel) const { return dir_ / rel; }

  // Why `rel` may not be read: it leads out of the folder; "" when it may.
  std::string outside(std::string_view rel) const;

  // The files below the folder `rel` ("static"), relative to it with "/"
  // between names, in byte order. Names beginning with "." are left out with
  // all below them; a link that leads out of the site folder is a problem
  // of its file, and left out; a folder reached twice through links is
  // listed once.
  std::vector<std::string> list(std::string_view rel, Problems& problems) const;

  // The text of the file `rel`: nothing, after a problem of the file, when
  // it leads out of the folder, cannot be read, or is not UTF-8 (at the line
  // of its first byte that is not).
  std::optional<std::string> text(std::string_view rel, Problems& problems) const;

 private:
  std::filesystem::path dir_;   // as given
  std::filesystem::path real_;  // every link resolved
};

// The 1-based line of the first byte of `text` that is not part of valid
// UTF-8, or 0 when all of it is.
int FirstLineNotUTF8(std::string_view text);

}  // namespace sitebuild
