/*
 * Builds a search index for each language of the site and stores it among the blobs. The order and
 * the texts come from the site and the addresses from the table, so the pages' rows must be in the
 * table before this runs.
 */
#include "internal/sitebuild/render/search_index.h"

#include <vector>

#include "internal/components/search/index_writer.h"
#include "internal/components/search/terms.h"
#include "internal/sitebuild/read/tags.h"
#include "internal/sitebuild/render/listing.h"
#include "internal/sitebuild/render/tag_listing.h"
#include "web/site/search_page.h"

namespace sitebuild {

void AddSearchIndexes(const Site& site, const Table& table, NamedBlobs& blobs, Problems& problems) {
  for (const std::string& lang : site.languages) {
    search::Language language;
    // A language the search does not support gets no index, and that is no problem to report.
    if (!search::LanguageOfCode(lang, language)) continue;
    std::vector<search::Document> docs;
    for (const auto& [page, t] : Listed(site, lang)) {
      if (!t->search) continue;
      const Table::Row* row = table.showing(page->uid, lang);
      // Without a row there is no address a result could lead to.
      if (!row) continue;
      search::Document& d = docs.emplace_back();
      d.url = Address(*row);
      d.title = t->title;
      if (t->date) d.date = t->date->iso();
      for (const Site::Translation::TagKey& key : t->tags)
        if (const Tag* tag = FindTag(site.config.tags, key.key))
          if (const Tag::Label* label = tag->in(lang))
            d.tags.push_back({label->text, Address(lang, TagPath(label->slug))});
      d.headings = t->outline.headings;
      d.description = t->description;
      d.body = t->outline.text;
      d.code = t->outline.code;
    }
    std::string index;
    if (base::Error err = search::WriteIndex(language, docs, index)) {
      problems.add("", 0, "the search of " + lang + ": " + err.message());
      continue;
    }
    blobs[site::search_page::BlobName(lang)] = std::move(index);
  }
}

}  // namespace sitebuild
