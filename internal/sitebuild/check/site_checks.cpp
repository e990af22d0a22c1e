#include "internal/sitebuild/check/site_checks.h"

#include "internal/sitebuild/check/aliases.h"
#include "internal/sitebuild/check/author.h"
#include "internal/sitebuild/check/links.h"

namespace sitebuild {

void CheckSite(Site& site, const std::vector<std::string>& builtin, Problems& problems) {
  CheckAliases(site, site.taken, problems);
  CheckAuthor(site, problems);
  CheckLinks(site, builtin, problems);
}

}  // namespace sitebuild
