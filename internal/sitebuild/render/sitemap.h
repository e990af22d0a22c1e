#pragma once

#include <string>

#include "internal/sitebuild/read/site.h"

namespace sitebuild {

// sitemap.xml: each language's home page and every page in each of its
// languages, as absolute URLs under the site's base_url, each with the
// others of its page as hreflang alternates.
std::string Sitemap(const Site& site);

// robots.txt: every crawler may read everything, and the sitemap is here.
std::string Robots(const Site& site);

}  // namespace sitebuild
