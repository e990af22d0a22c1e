#include "internal/sitebuild/render/feed.h"

#include <algorithm>
#include <vector>

#include "internal/sitebuild/markdown/absolute_urls.h"
#include "internal/sitebuild/read/site.h"
#include "internal/sitebuild/render/table.h"
#include "platform/html/escape.h"

namespace sitebuild {

namespace {

// A day as Atom's date-time: its start, in UTC.
std::string Stamp(const Date& d) {
  return d.iso() + "T00:00:00Z";
}

void Element(std::string& out, std::string_view indent, std::string_view name,
             std::string_view text) {
  out += std::string(indent) + "<" + std::string(name) + ">" + html::Escape(text) + "</" +
         std::string(name) + ">\n";
}

struct Entry {
  const Site::PageFolder* page;
  const Site::Translation* t;
  Date updated() const { return t->updated.value_or(*t->date); }
};

}  // namespace

bool HasFeed(const Site& site, std::string_view lang) {
  return std::any_of(site.pages.begin(), site.pages.end(), [&](const Site::PageFolder& p) {
    return std::any_of(p.translations.begin(), p.translations.end(),
                       [&](const Site::Translation& t) { return t.lang == lang && t.date; });
  });
}

const std::string& FeedTitle(const Site& site, std::string_view lang) {
  auto it = site.config.home.find(std::string(lang));
  return it != site.config.home.end() && !it->second.title.empty() ? it->second.title
                                                                   : site.config.name;
}

std::string Feed(const Site& site, const Table& table, std::string_view lang) {
  const std::string& base = site.config.base_url;
  const std::string home = base + Address(lang, "/");
  std::vector<Entry> entries;
  for (const Site::PageFolder& page : site.pages)
    for (const Site::Translation& t : page.translations)
      if (t.lang == lang && t.date) entries.push_back({&page, &t});
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    if (*a.t->date != *b.t->date) return *a.t->date > *b.t->date;
    return a.t->title < b.t->title;
  });
  Date newest;
  for (const Entry& e : entries) newest = std::max(newest, e.updated());

  auto it = site.config.home.find(std::string(lang));
  std::string out = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
  out += "<feed xmlns=\"http://www.w3.org/2005/Atom\" xml:lang=\"" + html::Escape(lang) + "\">\n";
  Element(out, "  ", "title", FeedTitle(site, lang));
  if (it != site.config.home.end() && !it->second.description.empty())
    Element(out, "  ", "subtitle", it->second.description);
  out += "  <link rel=\"alternate\" type=\"text/html\" href=\"" + html::Escape(home) + "\"/>\n";
  const std::string self = base + Address(lang, kFeedPath);
  out += "  <link rel=\"self\" type=\"" + std::string(kFeedType) + "\" href=\"" +
         html::Escape(self) + "\"/>\n";
  Element(out, "  ", "id", self);
  Element(out, "  ", "updated", Stamp(newest));
  out += "  <author>\n";
  Element(out, "    ", "name", site.config.author);
  out += "  </author>\n";
  for (const Entry& e : entries) {
    const std::string url = base + Address(*table.showing(e.page->uid, lang));
    out += "  <entry>\n";
    Element(out, "    ", "title", e.t->title);
    out += "    <link rel=\"alternate\" type=\"text/html\" href=\"" + html::Escape(url) + "\"/>\n";
    Element(out, "    ", "id", url);
    Element(out, "    ", "published", Stamp(*e.t->date));
    Element(out, "    ", "updated", Stamp(e.updated()));
    if (!e.t->description.empty()) Element(out, "    ", "summary", e.t->description);
    out += "    <content type=\"html\">" + html::Escape(AbsoluteURLs(e.t->body, base, url)) +
           "</content>\n";
    out += "  </entry>\n";
  }
  return out + "</feed>\n";
}

}  // namespace sitebuild
