/*
 * Holds the rules for which names can be addresses of the site, the tables of names already taken,
 * and helpers that word names for problem messages.
 */
#include "internal/sitebuild/read/names.h"

#include <algorithm>

#include "platform/http/path.h"
#include "platform/http/url.h"

namespace sitebuild {

// Compares byte ranges, so the result does not depend on the locale, and the bytes of "ü" fail.
// "-" alone passes.
bool IsUID(std::string_view uid) {
  return !uid.empty() && std::all_of(uid.begin(), uid.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
  });
}

std::string Unservable(std::string_view path) {
  if (std::any_of(path.begin(), path.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; }))
    return "a name holding a control character cannot be served";
  // Decodes name by name, since the slashes between names are allowed: in "img/a%2Fb.png" the
  // second name decodes to "a/b.png" and is refused. A name that does not decode is let through.
  for (std::size_t start = 0; start <= path.size();) {
    const std::size_t slash = std::min(path.find('/', start), path.size());
    std::string decoded;
    if (http::PercentDecode(path.substr(start, slash - start), decoded) &&
        decoded.find('/') != std::string::npos)
      return "a name holding \"%2F\" cannot be served: it is \"/\" once decoded";
    start = slash + 1;
  }
  return {};
}

// Names at the top of the asset tree are its routes, and so are language codes.
TakenNames Taken(const std::vector<std::string>& builtin, const std::vector<std::string>& languages,
                 const std::vector<std::string>& static_files) {
  // emplace keeps the first entry for a name, so the order of the steps decides which taker is
  // reported. "css/site.css" takes "css"; a path without "/" takes its whole name.
  TakenNames taken;
  for (const std::string& f : builtin)
    taken.emplace(f.substr(0, f.find('/')), "the asset /" + f.substr(0, f.find('/')));
  taken.emplace("sitemap.xml", "the asset /sitemap.xml");
  for (const std::string& l : languages) taken.emplace(l, "the language /" + l + "/");
  for (const std::string& f : static_files)
    taken.emplace(f.substr(0, f.find('/')), "static/" + f.substr(0, f.find('/')));
  return taken;
}

std::string DecodedRootPath(std::string_view written) {
  std::string path;
  // "?" and "#" are looked for before decoding, so "/what%3F" is still a path. The other checks
  // need the decoded form, or "/a/%2e%2e/b" would hide its "..".
  if (written.find_first_of("?#") != std::string_view::npos ||
      !http::PercentDecode(written, path) ||
      !http::IsCleanRootedPath(path, http::TrailingSlash::kKeep) ||
      std::any_of(path.begin(), path.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; }))
    return {};
  return path;
}

const TakenNames& SitePageNames() {
  static const TakenNames names = {{"page", "the pages of tiles /<lang>/page/<n>"},
                                   {"tags", "the list of tags /<lang>/tags"},
                                   {"search", "the search /en/search"},
                                   {"suche", "the search /de/suche"}};
  return names;
}

std::string Codes(std::span<const std::string> languages) {
  std::string out;
  for (const std::string& l : languages) out += (out.empty() ? "" : ", ") + l;
  return out;
}

std::string PageFileNames(const std::vector<std::string>& languages) {
  std::string out;
  // i == 0 is asked first so that a single language gets no " or ". Three give "index.de.md,
  // index.en.md or index.fr.md".
  for (std::size_t i = 0; i < languages.size(); ++i)
    out += (i == 0                      ? ""
            : i + 1 == languages.size() ? " or "
                                        : ", ") +
           ("index." + languages[i] + ".md");
  return out;
}

}  // namespace sitebuild
