#pragma once

#include <string>
#include <vector>

#include "internal/sitebuild/problems.h"
#include "internal/sitebuild/read/site.h"

namespace sitebuild {

// The checks of a site once all of it is read: its pages' aliases (which
// are left decoded in their pages), the author its feeds need, and every
// link of its texts and menus into the site. `builtin` are the paths of the
// server's own assets.
void CheckSite(Site& site, const std::vector<std::string>& builtin, Problems& problems);

}  // namespace sitebuild
