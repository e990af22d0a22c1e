/*
 * Writes Atom feeds for a whole language or for one tag in it. Feed and TagFeed each gather the
 * dated translations as entries and describe the feed in a FeedHead; Atom then sorts the entries
 * and writes the XML for both. The HasFeed overloads test for the same dates that the gathering
 * does, so they tell beforehand whether a feed would have entries. Text and addresses are escaped
 * as they are written.
 */
#include "internal/sitebuild/render/feed.h"

#include <algorithm>
#include <vector>

#include "internal/sitebuild/markdown/absolute_urls.h"
#include "internal/sitebuild/read/site.h"
#include "internal/sitebuild/render/table.h"
#include "internal/sitebuild/render/tag_listing.h"
#include "platform/html/escape.h"

namespace sitebuild {

namespace {

// A day as Atom's date-time: its start, in UTC.
std::string Stamp(const Date& d) {
  return d.iso() + "T00:00:00Z";
}

// Only the text is escaped; indent and name go out as they are, so they must be fixed markup.
void Element(std::string& out, std::string_view indent, std::string_view name,
             std::string_view text) {
  out += std::string(indent) + "<" + std::string(name) + ">" + html::Escape(text) + "</" +
         std::string(name) + ">\n";
}

// Points into the Site, or the TagIn's pages, and owns nothing, so it must not outlive them.
struct Entry {
  const Site::PageFolder* page;
  const Site::Translation* t;
  // The argument of value_or is evaluated even when updated is set, so an Entry may only be made
  // of a translation that has a date.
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
  // Both branches name strings held by the config, so the reference returned is good as long as
  // the site's config is unchanged. A home page with an empty title counts as having none.
  return it != site.config.home.end() && !it->second.title.empty() ? it->second.title
                                                                   : site.config.name;
}

namespace {

// What a feed says of itself: its title, its page and where it is.
struct FeedHead {
  // Filled by position, and all four are strings: swapping alternate and self would still compile.
  std::string title, subtitle, alternate, self;  // alternate and self absolute
};

// The Atom feed of `entries`, newest first.
std::string Atom(const Site& site, const Table& table, std::string_view lang, const FeedHead& head,
                 std::vector<Entry> entries) {
  const std::string& base = site.config.base_url;
  // Pages of the same day go by title, and those equal in both keep the order they were gathered
  // in, so the same input gives the same feed.
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    if (*a.t->date != *b.t->date) return *a.t->date > *b.t->date;
    return a.t->title < b.t->title;
  });
  Date newest;
  // The first entry needn't be the latest change: a page published in January and updated in May
  // outdoes one published in March and never updated.
  for (const Entry& e : entries) newest = std::max(newest, e.updated());

  std::string out = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
  out += "<feed xmlns=\"http://www.w3.org/2005/Atom\" xml:lang=\"" + html::Escape(lang) + "\">\n";
  Element(out, "  ", "title", head.title);
  if (!head.subtitle.empty()) Element(out, "  ", "subtitle", head.subtitle);
  out += "  <link rel=\"alternate\" type=\"text/html\" href=\"" + html::Escape(head.alternate) +
         "\"/>\n";
  out += "  <link rel=\"self\" type=\"" + std::string(kFeedType) + "\" href=\"" +
         html::Escape(head.self) + "\"/>\n";
  // The feed's own address is its id too, so a change of base URL or path makes it another feed to
  // readers.
  Element(out, "  ", "id", head.self);
  Element(out, "  ", "updated", Stamp(newest));
  out += "  <author>\n";
  Element(out, "    ", "name", site.config.author);
  out += "  </author>\n";
  for (const Entry& e : entries) {
    // The result of showing is dereferenced unchecked: the table must have something to show for
    // each entry's page in lang.
    const std::string url = AbsoluteURL(base, Address(*table.showing(e.page->uid, lang)));
    out += "  <entry>\n";
    Element(out, "    ", "title", e.t->title);
    out += "    <link rel=\"alternate\" type=\"text/html\" href=\"" + html::Escape(url) + "\"/>\n";
    Element(out, "    ", "id", url);
    Element(out, "    ", "published", Stamp(*e.t->date));
    Element(out, "    ", "updated", Stamp(e.updated()));
    // Left out when empty, as is a category whose tag isn't configured or has no label in lang.
    if (!e.t->description.empty()) Element(out, "    ", "summary", e.t->description);
    // Its tags, by their labels in the feed's language.
    for (const Site::Translation::TagKey& key : e.t->tags)
      if (const Tag* tag = FindTag(site.config.tags, key.key))
        if (const Tag::Label* label = tag->in(lang))
          out += "    <category term=\"" + html::Escape(label->text) + "\"/>\n";
    // Addresses are made absolute while the body is still HTML; escaping comes last and turns
    // "<p>" into "&lt;p&gt;", so that the XML carries the markup as text.
    out += "    <content type=\"html\">" + html::Escape(AbsoluteURLs(e.t->body, base, url)) +
           "</content>\n";
    out += "  </entry>\n";
  }
  return out + "</feed>\n";
}

}  // namespace

std::string Feed(const Site& site, const Table& table, std::string_view lang) {
  const std::string& base = site.config.base_url;
  std::vector<Entry> entries;
  for (const Site::PageFolder& page : site.pages)
    for (const Site::Translation& t : page.translations)
      if (t.lang == lang && t.date) entries.push_back({&page, &t});
  auto it = site.config.home.find(std::string(lang));
  // Empty without a home page entry for lang, and Atom then writes no subtitle.
  const std::string subtitle = it != site.config.home.end() ? it->second.description : "";
  return Atom(site, table, lang,
              {FeedTitle(site, lang), subtitle, AbsoluteURL(base, Address(lang, "/")),
               AbsoluteURL(base, Address(lang, kFeedPath))},
              std::move(entries));
}

bool HasFeed(const TagIn& tag) {
  return std::any_of(tag.pages.begin(), tag.pages.end(),
                     [](const auto& entry) { return entry.second->date.has_value(); });
}

std::string TagFeedTitle(const Site& site, const TagIn& tag) {
  return tag.label->text + " – " + site.config.name;
}

std::string TagFeed(const Site& site, const Table& table, std::string_view lang, const TagIn& tag) {
  const std::string& base = site.config.base_url;
  // The translations' language isn't compared with lang here, so the tag passed must be the one of
  // that language: lang decides the addresses and category labels.
  std::vector<Entry> entries;
  for (const auto& [page, t] : tag.pages)
    if (t->date) entries.push_back({page, t});
  // The empty second field is the subtitle, which Atom leaves out for a tag.
  return Atom(
      site, table, lang,
      {TagFeedTitle(site, tag), "", AbsoluteURL(base, Address(lang, TagPath(tag.label->slug))),
       AbsoluteURL(base, Address(lang, TagFeedPath(tag.label->slug)))},
      std::move(entries));
}

}  // namespace sitebuild
