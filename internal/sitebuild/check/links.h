#pragma once

#include <string>
#include <vector>

#include "internal/sitebuild/problems.h"

namespace sitebuild {

struct Site;

// Checks every link of the pages' Markdown, of the home texts and of the
// menus that leads into the site, once all of it is read: /<lang>/<uid>
// must name a page in that language (a draft is none), a #fragment on it
// or on a page's own address a heading of that page, /<uid>/<file> (also
// under a language) a file of that page, and any other path from the root a
// file the site serves or a page's old address (an alias). `builtin` are the server's own assets.
// Each broken link is a problem at its file and line.
void CheckLinks(const Site& site, const std::vector<std::string>& builtin, Problems& problems);

}  // namespace sitebuild
