/*
 * Splits each gone address into a language and the path under it, then tests whether its first
 * name is already in use. Entries are changed in place as they are examined, and those without a
 * problem replace the configured list at the end. Those refused are reported with the address as
 * written.
 */
#include "internal/sitebuild/check/gone.h"

#include <algorithm>
#include <set>

namespace sitebuild {

void CheckGone(Site& site, Problems& problems) {
  std::set<std::string> uids;
  for (const Site::PageFolder& page : site.pages) uids.insert(page.uid);
  std::vector<Config::Gone> kept;
  for (Config::Gone& gone : site.config.gone) {
    const std::string path = DecodedRootPath(gone.written);
    auto top = [](const std::string& p) { return p.substr(1, p.find('/', 1) - 1); };
    std::string problem;
    if (path.empty()) {
      problem = "must be a path from the root without a query, such as /blog/2019/old.html";
    } else if (path == "/") {
      problem = "is the site's root, which leads to a home page";
    } else {
      const std::string first = top(path);
      const bool in_language =
          std::find(site.languages.begin(), site.languages.end(), first) != site.languages.end();
      gone.lang = in_language ? first : "";
      // With "de" a language, "/de/river/a.pdf" becomes "/river/a.pdf", and "/de" leaves nothing,
      // hence the "/" below.
      gone.path = in_language ? path.substr(1 + first.size()) : path;
      if (gone.path.empty()) gone.path = "/";
      // Below a language, a path of one segment is a page's address, which
      // the table finds taken; a deeper one leads to its files.
      const std::string name = top(gone.path);
      const bool deeper = gone.path.find('/', 1) != std::string::npos;
      // If "river" is a page, "/river" and "/de/river/a.pdf" are refused here, while "/de/river"
      // passes.
      if (!in_language || deeper) {
        if (auto it = site.taken.find(name); it != site.taken.end())
          problem = "is taken by " + it->second;
        else if (uids.contains(name))
          problem = "is taken by the page pages/" + name;
      }
    }
    if (problem.empty())
      kept.push_back(gone);
    else
      problems.add("site.yaml", gone.line, "gone " + Quoted(gone.written) + " " + problem);
  }
  site.config.gone = std::move(kept);
}

}  // namespace sitebuild
