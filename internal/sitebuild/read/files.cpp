/*
 * Lists and reads the files of a site folder, and keeps symbolic links from bringing in anything
 * outside it. The constructor resolves the folder once into `real_`; list() and text() compare
 * resolved paths with it. Texts are returned only when they are UTF-8 throughout.
 */
#include "internal/sitebuild/read/files.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>

#include "platform/text/utf8.h"

namespace sitebuild {

namespace fs = std::filesystem;

namespace {

constexpr const char* kLeadsOut =
    "a symbolic link that leads out of the site folder: only what is inside it is built into the "
    "server";

// Whether `path`, with every link resolved, is `root` or lies below it.
bool Within(const fs::path& path, const fs::path& root) {
  // Compares whole path components, so /site-old is not within /site, as it would be with a string
  // prefix.
  auto [r, p] = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
  return r == root.end();
}

}  // namespace

// Returns 0 when all of the text is valid, so the result can be used as a condition.
int FirstLineNotUTF8(std::string_view text) {
  int line = 1;
  for (std::size_t at = 0; at < text.size();) {
    const text::Rune r = text::DecodeAt(text, at);
    if (r.value == text::kInvalid) return line;
    if (r.value == '\n') ++line;
    at += r.width;
  }
  return 0;
}

SiteFolder::SiteFolder(const fs::path& dir) : dir_(dir) {
  std::error_code ec;
  real_ = fs::canonical(dir, ec);
  // A folder that cannot be resolved still gets an absolute path to compare with.
  if (ec) real_ = fs::absolute(dir).lexically_normal();
}

std::string SiteFolder::outside(std::string_view rel) const {
  std::error_code ec;
  const fs::path real = fs::canonical(path(rel), ec);
  // What is missing or cannot be resolved is left to the reader to report.
  if (ec || Within(real, real_)) return {};
  return kLeadsOut;
}

std::vector<std::string> SiteFolder::list(std::string_view rel, Problems& problems) const {
  std::vector<std::string> files;
  const fs::path top = path(rel);
  // Links are followed, so one leading back to a parent would make the walk endless; a link to a
  // folder already in this set is not entered.
  std::set<fs::path> seen;  // folders, with every link resolved
  std::error_code ec;
  if (fs::path real = fs::canonical(top, ec); !ec) seen.insert(real);
  auto it =
      fs::recursive_directory_iterator(top, fs::directory_options::follow_directory_symlink, ec);
  for (; !ec && it != fs::end(it); it.increment(ec)) {
    const fs::path& p = it->path();
    // Hidden files are left out, and hidden folders with all they hold.
    if (p.filename().string().starts_with('.')) {
      if (it->is_directory()) it.disable_recursion_pending();
      continue;
    }
    const std::string name = p.lexically_relative(top).generic_string();
    if (it->is_symlink()) {
      std::error_code missing;
      const fs::path real = fs::canonical(p, missing);
      if (!missing && !Within(real, real_)) {
        problems.add(std::string(rel) + "/" + name, 0, kLeadsOut);
        if (it->is_directory()) it.disable_recursion_pending();
        continue;
      }
      if (!missing && it->is_directory() && !seen.insert(real).second) {
        it.disable_recursion_pending();
        continue;
      }
    } else if (it->is_directory()) {
      seen.insert(fs::canonical(p, ec));
      // The loop stops on `ec`, so a failure to resolve this one folder must not remain in it.
      ec.clear();
    }
    if (it->is_regular_file()) files.push_back(name);
  }
  // Directory order is unspecified; sorting gives the same list on every run.
  std::sort(files.begin(), files.end());
  return files;
}

std::optional<std::string> SiteFolder::text(std::string_view rel, Problems& problems) const {
  const std::string file(rel);
  // Checked before opening, so a file that a link reaches outside the folder is not read.
  if (std::string why = outside(rel); !why.empty()) {
    problems.add(file, 0, why);
    return std::nullopt;
  }
  std::ifstream in(path(rel), std::ios::binary);
  if (!in) {
    problems.add(file, 0, "cannot be read");
    return std::nullopt;
  }
  std::string text{std::istreambuf_iterator<char>(in), {}};
  if (const int line = FirstLineNotUTF8(text)) {
    problems.add(file, line,
                 "not UTF-8: the site's texts must be UTF-8, and this line holds a byte of "
                 "another encoding (such as Latin-1)");
    return std::nullopt;
  }
  return text;
}

}  // namespace sitebuild
