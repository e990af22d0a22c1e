/*
 * Runs the checks in turn on one site, gathering what they find in the same problems; two of them
 * also trim the site.
 */
#include "internal/sitebuild/check/site_checks.h"

#include "internal/sitebuild/check/aliases.h"
#include "internal/sitebuild/check/author.h"
#include "internal/sitebuild/check/gone.h"

namespace sitebuild {

void CheckSite(Site& site, Problems& problems) {
  CheckAliases(site, site.taken, problems);
  CheckAuthor(site, problems);
  CheckGone(site, problems);
}

}  // namespace sitebuild
