#include "internal/sitebuild/check/aliases.h"

#include <algorithm>
#include <set>

#include "platform/http/path.h"
#include "platform/http/url.h"

namespace sitebuild {

namespace {

// The path an alias is written for, decoded; empty when it is no clean
// path from the root: a query, a fragment, a control character, or an
// empty, "." or ".." segment.
std::string Decoded(std::string_view written) {
  std::string path;
  if (written.find_first_of("?#") != std::string_view::npos ||
      !http::PercentDecode(written, path) ||
      !http::IsCleanRootedPath(path, http::TrailingSlash::kKeep) ||
      std::any_of(path.begin(), path.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; }))
    return {};
  return path;
}

}  // namespace

void CheckAliases(Site& site, const TakenNames& taken, Problems& problems) {
  std::set<std::string> uids;
  for (const Site::PageFolder& page : site.pages) uids.insert(page.uid);
  for (Site::PageFolder& page : site.pages) {
    std::vector<Site::Alias> kept;
    for (const Site::Alias& alias : page.aliases) {
      const std::string path = Decoded(alias.path);
      const std::string top = path.empty() ? "" : path.substr(1, path.find('/', 1) - 1);
      std::string problem;
      if (path.empty())
        problem = "must be a path from the root without a query, such as /blog/2019/old.html";
      else if (path == "/")
        problem = "is the site's root, which leads to a home page";
      else if (auto it = taken.find(top); it != taken.end())
        problem = "is taken by " + it->second;
      else if (uids.contains(top))
        problem = "is taken by the page pages/" + top;
      if (problem.empty())
        kept.push_back({path, alias.lang, alias.file, alias.line, alias.written});
      else
        problems.add(alias.file, alias.line, "alias \"" + alias.path + "\" " + problem);
    }
    page.aliases = std::move(kept);
  }
}

}  // namespace sitebuild
