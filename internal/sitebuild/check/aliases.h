#pragma once

#include <map>
#include <string>

#include "internal/sitebuild/problems.h"
#include "internal/sitebuild/read/site.h"

namespace sitebuild {

// Checks the aliases of the site's pages, the old addresses that lead to
// them: each must be a path from the root, neither the root nor below the
// top names in `taken` (name -> what takes it: the assets, the languages,
// static/) or a page's name. The good ones are left in their pages,
// decoded; what is wrong goes to `problems`. Two aliases of one path are
// a clash in the site's table (render/answers.h).
void CheckAliases(Site& site, const TakenNames& taken, Problems& problems);

}  // namespace sitebuild
