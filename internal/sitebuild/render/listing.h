#pragma once

#include <string>
#include <utility>
#include <vector>

#include "internal/sitebuild/read/site.h"

// The home page's list of the pages of a language, and its pages of tiles.
namespace sitebuild {

using Listing = std::vector<std::pair<const Site::PageFolder*, const Site::Translation*>>;

// The pages in `lang` in the home page's order: by weight, then the newest
// first, undated after dated, then by title, then by uid.
Listing Listed(const Site& site, const std::string& lang);

// How many pages of tiles `n` pages take, per_page tiles to a page: one at
// least. The home page's and each tag's.
int PagesOfTiles(std::size_t n, long long per_page);

// How many pages of tiles the home page of `lang` takes.
int TilePages(const Site& site, const std::string& lang);

// The path of the page `number` of the home page's tiles under its
// language: the home page itself, "/", for the first; "/page/<number>" after.
std::string TilesPath(int number);

}  // namespace sitebuild
