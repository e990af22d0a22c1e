/*
 * Builds a language's list of tags from the configured tags and the pages listed in that language,
 * and composes the paths of a tag's pages and feed.
 */
#include "internal/sitebuild/render/tag_listing.h"

#include <algorithm>

namespace sitebuild {

std::vector<TagIn> TagsIn(const Site& site, const std::string& lang) {
  std::vector<TagIn> in;
  const Listing listed = Listed(site, lang);
  for (const Tag& tag : site.config.tags) {
    const Tag::Label* label = tag.in(lang);
    // A tag without a label or slug in this language is left out, even when pages carry it.
    if (!label || label->slug.empty()) continue;
    TagIn t{&tag, label, {}};
    // Pages are taken in the order of `listed`, and a page that names the tag twice is still added
    // once.
    for (const auto& entry : listed)
      if (std::any_of(entry.second->tags.begin(), entry.second->tags.end(),
                      [&](const Site::Translation::TagKey& k) { return k.key == tag.key; }))
        t.pages.push_back(entry);
    if (!t.pages.empty()) in.push_back(std::move(t));
  }
  std::sort(in.begin(), in.end(), [](const TagIn& a, const TagIn& b) {
    if (a.pages.size() != b.pages.size()) return a.pages.size() > b.pages.size();
    return a.label->slug < b.label->slug;
  });
  return in;
}

std::string TagPath(std::string_view slug, int number) {
  std::string path = std::string(kTagsPath) + "/" + std::string(slug);
  return number > 1 ? path + "/page/" + std::to_string(number) : path;
}

std::string TagFeedPath(std::string_view slug) {
  return TagPath(slug) + "/feed.xml";
}

}  // namespace sitebuild
