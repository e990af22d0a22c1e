/*
 * Puts the pages of one language in order, and works out how many pages of tiles they fill and
 * where each of those is. A Listing holds pointers into the site, so the site must outlive it and
 * its pages must stay where they are.
 */
#include "internal/sitebuild/render/listing.h"

#include <algorithm>

namespace sitebuild {

namespace {

bool ListedBefore(const Site::Translation& a, const Site::Translation& b) {
  if (a.weight != b.weight) return a.weight < b.weight;
  // Past this line both dates are there or neither is, and two missing ones compare equal, so the
  // next line dereferences only dates that exist.
  if (a.date.has_value() != b.date.has_value()) return a.date.has_value();
  if (a.date != b.date) return *a.date > *b.date;
  return a.title < b.title;
}

}  // namespace

// The site's pages are in uid order, which the stable sort keeps for ties.
Listing Listed(const Site& site, const std::string& lang) {
  Listing listed;
  for (const Site::PageFolder& page : site.pages)
    for (const Site::Translation& t : page.translations)
      if (t.lang == lang) listed.emplace_back(&page, &t);
  std::stable_sort(listed.begin(), listed.end(),
                   [](const auto& a, const auto& b) { return ListedBefore(*a.second, *b.second); });
  return listed;
}

// Division rounded up: 13 pages at 12 to a page give (13 + 11) / 12 = 2. No pages give 0, which
// max raises to 1. per_page must be at least 1.
int PagesOfTiles(std::size_t n, long long per_page) {
  const auto count = static_cast<long long>(n);
  return static_cast<int>(std::max(1LL, (count + per_page - 1) / per_page));
}

int TilePages(const Site& site, const std::string& lang) {
  return PagesOfTiles(Listed(site, lang).size(), site.config.per_page);
}

std::string TilesPath(int number) {
  return number > 1 ? "/page/" + std::to_string(number) : "/";
}

}  // namespace sitebuild
