#pragma once

#include "internal/sitebuild/problems.h"
#include "internal/sitebuild/read/site.h"

namespace sitebuild {

// The feeds name an author, which site.yaml must give once a page has a date.
void CheckAuthor(const Site& site, Problems& problems);

}  // namespace sitebuild
