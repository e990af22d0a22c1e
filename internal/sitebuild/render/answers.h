#pragma once

#include "internal/components/translate/resource.h"
#include "internal/sitebuild/problems.h"
#include "internal/sitebuild/read/site.h"
#include "internal/sitebuild/render/table.h"

namespace sitebuild {

// Every answer of `site`, rendered once into its table with the server's
// own page templates and the texts of `service`: in each language the home
// page and its pages of tiles, every page (and where it lacks the language,
// the page that says so), the fallbacks for addresses without a page, and
// the feeds; the aliases, the sitemap, robots.txt and the stylesheet
// outside the languages, except where a file of static/ takes their place.
// An address that two rows take is a problem. In each language the search
// has a row, its page without a query; with `blobs`, they get the search's
// index of each language and the search page with holes for the server to
// fill (web/site/search_page.h). With `live_reload`, every whole page
// carries the script of the development build's live reload
// (web/layouts/live_reload.h).
Table RenderSite(const Site& site, const translate::Service& service, Problems& problems,
                 bool live_reload = false, NamedBlobs* blobs = nullptr);

}  // namespace sitebuild
