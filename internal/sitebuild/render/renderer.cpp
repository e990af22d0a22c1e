/*
 * Renders one row of the table into its whole page and its fragment, and prepares the parts that
 * go into them. Renderer::render takes what a language shares, the links, the page's component and
 * the extras of its head, and fills the two texts of the row. Several helpers own strings beside
 * the components or views made from them, so they must live until the rendering is done. The links
 * to other pages are looked up in the table by uid, so the rows of those pages have to be added
 * first.
 */
#include "internal/sitebuild/render/renderer.h"

#include <algorithm>

#include "internal/components/search/address.h"
#include "internal/components/translate/context.h"
#include "internal/sitebuild/read/addresses.h"
#include "internal/sitebuild/render/feed.h"
#include "platform/html/to_string.h"
#include "web/layouts/base.h"
#include "web/layouts/document.h"
#include "web/layouts/head.h"
#include "web/site/fragment.h"
#include "web/site/search_form.h"

namespace sitebuild {

using layouts::LanguageLinks;

namespace {

bool IsJPEGOrPNG(std::string_view name) {
  // Without a dot rfind gives npos, and npos + 1 wraps to 0, so the whole name is compared.
  // "p.JPG" gives "jpg" after the loop, which changes ASCII letters alone.
  std::string ext(name.substr(name.rfind('.') + 1));
  for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return ext == "jpg" || ext == "jpeg" || ext == "png";
}

}  // namespace

std::string SearchAddress(const std::string& lang) {
  search::Language language;
  // The empty string also tells render to leave out the header's search form.
  return search::LanguageOfCode(lang, language) ? Address(lang, search::SearchPath(language)) : "";
}

Language::Language(const Site& site, const translate::Service& service, const std::string& lang)
    : lang_(lang) {
  // The context is given a pointer to the service, which therefore has to outlive this object.
  ctx_ = context::WithValue(root_.context(), translate::translationServiceKey, &service);
  // A view of the member and not of the argument, which may be gone when the context is read. It
  // holds as long as this object stays in place.
  ctx_ = context::WithValue(ctx_, translate::languageKey, std::string_view(lang_));
  if (HasFeed(site, lang)) {
    feed_ = Address(lang, kFeedPath);
    feed_title_ = FeedTitle(site, lang);
  }
  // A language without a menu leaves menu_ empty, and render then shows the page without the
  // footer.
  if (auto menu = site.config.menu.find(lang); menu != site.config.menu.end())
    for (const Config::MenuLink& l : menu->second)
      menu_.push_back({html::Text(l.title), html::URL(l.url)});
  search_ = SearchAddress(lang);
}

Shared::Shared(const Site& site, const translate::Service& service, const Table::Row& row,
               std::string title, std::string description)
    : site_(site),
      title_(std::move(title)),
      description_(std::move(description)),
      url_(AbsoluteURL(site.config.base_url, Address(row))),
      locale_(service.Text(row.lang, "locale")) {
  // The row's own language is already told by locale_.
  for (const Table::Alternate& other : row.alternates)
    if (other.lang != row.lang) alternates_.push_back(service.Text(other.lang, "locale"));
}

// The picture is the cover's variant 1200 pixels wide, or the widest below
// that, in the cover's own format where that is JPEG or PNG: readers take
// those, not every one takes WebP, and none an SVG.
void Shared::page(const Site::PageFolder& page, const Site::Translation& t) {
  // A page without an update counts as modified on its date. One without a date gets neither, even
  // where it has an update.
  if (t.date) {
    published_ = t.date->iso();
    modified_ = t.updated.value_or(*t.date).iso();
  }
  // A key that the configuration does not know, or a tag without a label in this language, is left
  // out silently.
  for (const Site::Translation::TagKey& key : t.tags)
    if (const Tag* tag = FindTag(site_.config.tags, key.key))
      if (const Tag::Label* label = tag->in(t.lang)) tags_.push_back(label->text);
  if (!t.cover) return;
  // Of widths 480, 960 and 1600 this picks 960. Where every variant is wider than 1200 it stays
  // null and the page is shared without a picture.
  const PictureSet::Variant* shown = nullptr;
  for (const PictureSet::Variant& v : t.cover->own)
    if (v.width <= 1200 && (!shown || v.width > shown->width)) shown = &v;
  if (!shown || !IsJPEGOrPNG(shown->name)) return;
  image_url_ = site_.config.base_url + FilePath(page.uid, shown->name);  // encoded already
  image_ = {image_url_, shown->width, shown->height, t.cover_alt};
  has_image_ = true;
}

// Gathers what the members hold at the time of the call, so page() has to come before it. Each
// call replaces the object, which ends the life of the one returned earlier.
const site::SharedFields& Shared::fields() {
  fields_ = std::make_unique<site::SharedFields>(site::SharedFields::Fields{
      .title = title_,
      .description = description_,
      .site_name = site_.config.name,
      .url = url_,
      .locale = locale_,
      .alternates = alternates_,
      .image = has_image_ ? &image_ : nullptr,
      .published = published_,
      .modified = modified_,
      .tags = tags_,
  });
  return *fields_;
}

void Renderer::render(Table::Row& row, const Language& lang, const std::string& title,
                      const std::string& description, const std::vector<LanguageLinks::Link>& links,
                      const html::Component& page, const PageHead& extra) const {
  // Asked for here and not by the caller, so a Shared must have its page set before it is passed
  // to render.
  const html::Component* shared = extra.shared ? &extra.shared->fields() : nullptr;
  const layouts::Head head({html::Text(description), lang.feed(), html::Text(lang.feed_title()),
                            live_reload_, extra.own_feed, html::Text(extra.own_feed_title),
                            shared});
  const LanguageLinks nav(links), swapped(links, true);
  layouts::Document doc(html::Text(title), html::Text(site_.config.name), head, nav);
  const site::SearchForm form(lang.search(), html::Text(extra.query));
  // The fragment's copy of the form starts empty; the query goes into the whole page's form alone.
  const site::SearchForm swapped_form(lang.search(), html::Text(""), true);
  if (!lang.search().empty()) doc.search = &form;
  // The caller's own component wins, then the copy of the form where the language has a search,
  // else nothing takes the place.
  const html::Component* fragment_form = extra.in_fragment ? extra.in_fragment
                                         : doc.search      ? &swapped_form
                                                           : nullptr;
  const site::WithFooter footed(page, lang.menu());
  const html::Component& shown = lang.menu().empty() ? page : footed;
  // The whole page receives the content as the child in its context, while the fragment takes it
  // as an argument. Both must get the same `shown`, or navigating by fragments would show another
  // page than loading the address.
  row.page = html::ToString(layouts::Base(doc), html::SetChild(lang.context(), shown));
  row.fragment = html::ToString(site::Fragment(html::Text(title), swapped, shown, fragment_form),
                                lang.context());
}

// With the languages de and en and only {"de", "/garden"} in `same`, the links are "/de/garden"
// and, without a fallback, "/en". A path of "/" gives "/de", without the final slash that Address
// would leave.
Nav Links(const Site& site, const std::vector<Table::Alternate>& same,
          const NavFallback& fallback) {
  Nav nav;
  for (const std::string& lang : site.languages) {
    auto it = std::find_if(same.begin(), same.end(),
                           [&](const Table::Alternate& a) { return a.lang == lang; });
    std::string href;
    if (it != same.end())
      href = it->path != "/" ? Address(it->lang, it->path) : "/" + lang;
    else if (fallback)
      href = fallback(lang);
    nav.hrefs.push_back(href.empty() ? "/" + lang : href);
  }
  // A second loop, because the links view the strings in hrefs: adding to hrefs while making them
  // could move strings already viewed. For the same reason a Nav is to be moved and not copied.
  for (std::size_t i = 0; i < site.languages.size(); ++i)
    nav.links.push_back({site.languages[i], nav.hrefs[i]});
  return nav;
}

// The result follows the order of the site's languages, and a language without a row for the page
// is skipped.
std::vector<Table::Alternate> PageIn(const Table& table, const Site& site, const std::string& uid) {
  std::vector<Table::Alternate> in;
  for (const std::string& lang : site.languages)
    if (const Table::Row* row = table.showing(uid, lang)) in.push_back({row->lang, row->path});
  return in;
}

PageDates::PageDates(const translate::Service& service, const Site::Translation& t) {
  // Leaves the texts empty and `dates` null, also where the page has an update but no date.
  if (!t.date) return;
  iso = t.date->iso();
  text = LongDate(service, t.lang, *t.date);
  if (t.updated) {
    updated_iso = t.updated->iso();
    updated_text = LongDate(service, t.lang, *t.updated);
  }
  // Made last, when the texts it is built from are final. Without an update the second day
  // consists of two empty strings.
  dates = std::make_unique<site::Dates>(site::Dates::Day{iso, text},
                                        site::Dates::Day{updated_iso, updated_text});
}

Cover::Cover(const std::string& uid, const Site::Translation& t, components::Picture::Fetch fetch) {
  // Without a picture component() falls back to the blank one, so a tile can point to a component
  // in either case.
  if (!t.cover) return;
  variants = Addresses(uid, *t.cover);
  picture = std::make_unique<components::Picture>(variants, t.cover_alt,
                                                  components::Picture::Where::kTile, fetch);
}

// `from` must not be above `to`, nor `to` above the size of `listed`. The links get their full
// number at the start, and covers and dates are held by pointer, so that what the tiles refer to
// stays in place while the vectors grow.
Tiles::Tiles(const Table& table, const translate::Service& service, const std::string& lang,
             const Listing& listed, std::size_t from, std::size_t to)
    : links_(to - from) {
  for (std::size_t i = from; i < to; ++i) {
    const auto& [page, t] = listed[i];
    covers_.push_back(std::make_unique<Cover>(
        page->uid, *t,
        tiles_.empty() ? components::Picture::Fetch::kFirst : components::Picture::Fetch::kLazy));
    dates_.push_back(std::make_unique<PageDates>(service, *t));
    std::string& link = links_[tiles_.size()];
    // Every listed page must already have its row in `lang`, since the result is dereferenced
    // directly.
    link = Address(*table.showing(page->uid, lang));
    tiles_.push_back({html::URL(link), html::Text(t->title), &covers_.back()->component(),
                      dates_.back()->dates.get()});
  }
}

}  // namespace sitebuild
