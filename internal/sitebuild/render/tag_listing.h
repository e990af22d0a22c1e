#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "internal/sitebuild/read/site.h"
#include "internal/sitebuild/render/listing.h"

// The tags as a language lists them, and where their pages are.
namespace sitebuild {

// A tag in a language: its label there, and its pages in the home page's
// order.
struct TagIn {
  const Tag* tag;
  const Tag::Label* label;
  Listing pages;
};

// The tags that pages in `lang` have: the most pages first, then by label
// as a reader orders it, its address (lower case, umlauts spelled out),
// which no two tags of a language share.
std::vector<TagIn> TagsIn(const Site& site, const std::string& lang);

// Where a language's list of tags is, under the language.
inline constexpr std::string_view kTagsPath = "/tags";

// The path of the page `number` of a tag's tiles under its language: its
// page, "/tags/gaerten", for the first; "/tags/gaerten/page/<number>" after.
std::string TagPath(std::string_view slug, int number = 1);

// Where a tag's feed is, under the language: "/tags/gaerten/feed.xml".
std::string TagFeedPath(std::string_view slug);

}  // namespace sitebuild
