#pragma once

#include "internal/sitebuild/problems.h"
#include "internal/sitebuild/read/site.h"

// What the pages' front matter names beyond their own folder, checked once
// every page is read.
namespace sitebuild {

// Each page's slugs: none may take what a folder may not (the asset tree's
// names, the language codes, the site's own pages), nor another page's
// folder, nor another page's slug in its language. A slug with a problem is
// dropped: the page is at its folder's name.
void CheckSlugs(Site& site, Problems& problems);

// Each page's tags: each must be a tag of site.yaml with a label in the
// page's language. A tag with a problem is left out of its page.
void CheckTags(Site& site, Problems& problems);

}  // namespace sitebuild
