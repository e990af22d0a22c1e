/*
 * Sorts each page's aliases into those kept, with their paths decoded, and those reported. The
 * names of all pages are gathered first, so an alias also clashes with a page later in the list.
 * The first rule broken is the one reported.
 */
#include "internal/sitebuild/check/aliases.h"

#include <algorithm>
#include <set>

namespace sitebuild {

void CheckAliases(Site& site, const TakenNames& taken, Problems& problems) {
  std::set<std::string> uids;
  for (const Site::PageFolder& page : site.pages) uids.insert(page.uid);
  for (Site::PageFolder& page : site.pages) {
    std::vector<Site::Alias> kept;
    for (const Site::Alias& alias : page.aliases) {
      const std::string path = DecodedRootPath(alias.path);
      // "/blog/old.html" gives "blog"; for "/blog" find() returns npos, and the huge count takes
      // the rest of the string.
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
