#pragma once

#include <string>
#include <vector>

#include "internal/sitebuild/problems.h"
#include "internal/sitebuild/read/site.h"
#include "internal/sitebuild/read/tree_files.h"
#include "internal/sitebuild/render/table.h"

namespace sitebuild {

// Checks every link of the pages' Markdown, of the home texts and of the
// menus that leads into the site, on what the site answers: its `table`
// and its asset tree (the server's own assets, `builtin`, and the site's
// `files`). A link is good exactly when the server answers its path with a
// page of the table (an alias with the page it leads to), or with a file
// of the tree, also under a language prefix: under a language the table
// comes first, and an address that only a fallback answers has no page. A
// path without a language is good where a language has it, as the
// redirect to the visitor's finds it. A "#fragment" must be an id of the
// page it lands on (a file's is not checked). Each broken link is a
// problem at its file and line.
void CheckLinks(const Site& site, const Table& table, const std::vector<std::string>& builtin,
                const TreeFiles& files, Problems& problems);

}  // namespace sitebuild
