#pragma once

#include "internal/sitebuild/problems.h"
#include "internal/sitebuild/read/site.h"

namespace sitebuild {

// Checks site.yaml's gone addresses once the site is read: each must be a
// path from the root (as an alias's, a final "/" being part of it), not the
// root, and not lead into what the site serves: a page's files, a folder of
// the assets or of static/, or without a language a page's name. Each good
// one is left with the language it is under ("" for none) and the path
// under it; what is answered there already is found as its row is added.
void CheckGone(Site& site, Problems& problems);

}  // namespace sitebuild
