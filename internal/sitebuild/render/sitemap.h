#pragma once

#include <string>
#include <string_view>

#include "internal/sitebuild/read/site.h"
#include "internal/sitebuild/render/table.h"

namespace sitebuild {

// sitemap.xml: every row of `table` that has alternates, in the table's
// order, as an absolute URL under the site's `base_url`, with its
// alternates as hreflang links.
std::string Sitemap(const Table& table, std::string_view base_url);

// robots.txt: every crawler may read everything, and the sitemap is here.
std::string Robots(const Site& site);

}  // namespace sitebuild
