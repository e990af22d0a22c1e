#pragma once

#include <map>
#include <string>

#include "internal/sitebuild/problems.h"
#include "internal/sitebuild/read/site.h"

namespace sitebuild {

// Checks the aliases of the site's pages, the old addresses that lead to
// them: each must be a path from the root that nothing else answers, not
// the top names in `taken` (name -> what takes it: the assets, the
// languages, static/), nor a page's name, nor another alias. The good ones
// are left in their pages, decoded; what is wrong goes to `problems`.
void CheckAliases(Site& site, const TakenNames& taken, Problems& problems);

}  // namespace sitebuild
