#pragma once

#include "internal/sitebuild/problems.h"
#include "internal/sitebuild/read/site.h"
#include "internal/sitebuild/render/table.h"

namespace sitebuild {

// The search's index of each language of `site` (search/index_format.h),
// into `blobs` under the names the server reads (web/site/search_page.h):
// every page in the language but those whose page file says
// "search: false", at its address in `table`, in the home page's order,
// which ties of the ranking keep. Its title, headings, description, body
// text and code blocks are taken from what reading the site made of them;
// its tags are their labels in the language, each with its tag's page.
void AddSearchIndexes(const Site& site, const Table& table, NamedBlobs& blobs, Problems& problems);

}  // namespace sitebuild
