/*
 * Checks slugs and tags against the whole site and strips those that fail from the pages. Both
 * functions change `site` in place and need its pages to be complete, since a slug can clash with
 * a page further on.
 */
#include "internal/sitebuild/read/page_names.h"

#include <map>
#include <utility>

namespace sitebuild {

void CheckSlugs(Site& site, Problems& problems) {
  std::map<std::string, const Site::PageFolder*> folders;
  for (const Site::PageFolder& page : site.pages) folders.emplace(page.uid, &page);
  // Keyed by language too, so de and en may share a slug. The first page to claim one keeps it,
  // and the later page gets the problem.
  std::map<std::pair<std::string, std::string>, const Site::Translation*> taken;  // lang, slug
  for (Site::PageFolder& page : site.pages) {
    for (Site::Translation& t : page.translations) {
      // A slug equal to the page's own folder would otherwise be found in `folders` and reported
      // against itself.
      if (t.slug.empty() || t.slug == page.uid) continue;
      std::string by;
      if (auto it = site.taken.find(t.slug); it != site.taken.end())
        by = it->second;
      else if (auto own = SitePageNames().find(t.slug); own != SitePageNames().end())
        by = own->second;
      else if (folders.contains(t.slug))
        by = "the page pages/" + t.slug + ", whose folder has that name";
      else if (auto [at, fresh] = taken.try_emplace({t.lang, t.slug}, &t); !fresh)
        by = "the page " + at->second->file + ":" + std::to_string(at->second->slug_line);
      if (by.empty()) continue;
      problems.add(t.file, t.slug_line,
                   "slug " + Quoted(t.slug) + ": the address /" + t.lang + "/" + t.slug +
                       " is taken by " + by);
      t.slug.clear();
      t.slug_line = 0;
    }
  }
}

void CheckTags(Site& site, Problems& problems) {
  for (Site::PageFolder& page : site.pages) {
    for (Site::Translation& t : page.translations) {
      std::vector<Site::Translation::TagKey> kept;
      for (Site::Translation::TagKey& key : t.tags) {
        const Tag* tag = FindTag(site.config.tags, key.key);
        const Tag::Label* label = tag ? tag->in(t.lang) : nullptr;
        // An unknown tag and one without a label in this language share the problem below. A label
        // with an empty slug drops the tag without adding a problem here.
        if (label && !label->slug.empty())
          kept.push_back(std::move(key));
        else if (!label)
          problems.add(t.file, key.line,
                       "tag " + Quoted(key.key) + " has no label in " + t.lang +
                           ": site.yaml gives a tag its labels as tags: {" + key.key + ": {" +
                           t.lang + ": …}}");
      }
      t.tags = std::move(kept);
    }
  }
}

}  // namespace sitebuild
