#pragma once

#include "internal/sitebuild/problems.h"
#include "internal/sitebuild/read/site.h"

namespace sitebuild {

// The checks of a site once all of it is read, before it is rendered: its
// pages' aliases (which are left decoded in their pages), the author its
// feeds need, and its addresses that are gone. Its links are checked on what it renders (links.h).
void CheckSite(Site& site, Problems& problems);

}  // namespace sitebuild
