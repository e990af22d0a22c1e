#include "internal/sitebuild/render/answers.h"

#include <algorithm>
#include <deque>
#include <functional>
#include <map>
#include <memory>

#include "internal/components/translate/context.h"
#include "internal/components/translate/resource.h"
#include "internal/sitebuild/read/addresses.h"
#include "internal/sitebuild/render/element_ids.h"
#include "internal/sitebuild/render/feed.h"
#include "internal/sitebuild/render/listing.h"
#include "internal/sitebuild/render/sitemap.h"
#include "internal/sitebuild/render/stylesheet.h"
#include "platform/html/to_string.h"
#include "web/components/imagetile.h"
#include "web/layouts/base.h"
#include "web/layouts/document.h"
#include "web/layouts/head.h"
#include "web/layouts/languages.h"
#include "web/pages/index.h"
#include "web/pages/page.h"
#include "web/site/dates.h"
#include "web/site/footer.h"
#include "web/site/fragment.h"
#include "web/site/gone.h"
#include "web/site/notfound.h"
#include "web/site/pager.h"

namespace sitebuild {

namespace {

using layouts::LanguageLinks;

// What the rendering of one language needs: the language service and the
// language in the context, as the language-prefix middleware puts them;
// and what every page of the language shows: the link to its feed, the
// footer with its menu.
class Language {
 public:
  Language(const Site& site, const translate::Service& service, const std::string& lang)
      : lang_(lang) {
    ctx_ = context::WithValue(root_.context(), translate::translationServiceKey, &service);
    ctx_ = context::WithValue(ctx_, translate::languageKey, std::string_view(lang_));
    if (HasFeed(site, lang)) {
      feed_ = Address(lang, kFeedPath);
      feed_title_ = FeedTitle(site, lang);
    }
    if (auto menu = site.config.menu.find(lang); menu != site.config.menu.end())
      for (const Config::MenuLink& l : menu->second)
        menu_.push_back({html::Text(l.title), html::URL(l.url)});
  }
  const context::Context& context() const { return ctx_; }
  const std::string& code() const { return lang_; }
  const std::string& feed() const { return feed_; }
  const std::string& feed_title() const { return feed_title_; }
  const std::vector<site::WithFooter::Link>& menu() const { return menu_; }

 private:
  std::string lang_;
  context::Root root_;
  context::Context ctx_;
  std::string feed_, feed_title_;
  std::vector<site::WithFooter::Link> menu_;  // views of the site's texts
};

// One answer: the page in the site's layout, whole and as a fragment.
class Renderer {
 public:
  Renderer(const Site& site, bool live_reload) : site_(site), live_reload_(live_reload) {}

  void render(Table::Row& row, const Language& lang, const std::string& title,
              const std::string& description, const std::vector<LanguageLinks::Link>& links,
              const html::Component& page) const {
    const layouts::Head head(
        {html::Text(description), lang.feed(), html::Text(lang.feed_title()), live_reload_});
    const LanguageLinks nav(links), swapped(links, true);
    const layouts::Document doc(html::Text(title), html::Text(site_.config.name), head, nav);
    const site::WithFooter footed(page, lang.menu());
    const html::Component& shown = lang.menu().empty() ? page : footed;
    row.page = html::ToString(layouts::Base(doc), html::SetChild(lang.context(), shown));
    row.fragment =
        html::ToString(site::Fragment(html::Text(title), swapped, shown), lang.context());
  }

 private:
  const Site& site_;
  bool live_reload_;
};

// The header's links of a row: in each language to the same, where it is in
// that language (`same`, its path under the language), else to that
// language's home page; a home page's link has no final "/".
struct Nav {
  std::vector<std::string> hrefs;
  std::vector<LanguageLinks::Link> links;  // views of hrefs
};
Nav Links(const Site& site, const std::vector<Table::Alternate>& same) {
  Nav nav;
  for (const std::string& lang : site.languages) {
    auto it = std::find_if(same.begin(), same.end(),
                           [&](const Table::Alternate& a) { return a.lang == lang; });
    nav.hrefs.push_back(it != same.end() && it->path != "/" ? Address(it->lang, it->path)
                                                            : "/" + lang);
  }
  for (std::size_t i = 0; i < site.languages.size(); ++i)
    nav.links.push_back({site.languages[i], nav.hrefs[i]});
  return nav;
}

// Where the page `uid` is in each of its languages, as the table has it.
std::vector<Table::Alternate> PageIn(const Table& table, const Site& site, const std::string& uid) {
  std::vector<Table::Alternate> in;
  for (const std::string& lang : site.languages)
    if (const Table::Row* row = table.showing(uid, lang)) in.push_back({row->lang, row->path});
  return in;
}

// A page's dates written out in its language, and what shows them.
struct PageDates {
  PageDates(const translate::Service& service, const Site::Translation& t) {
    if (!t.date) return;
    iso = t.date->iso();
    text = LongDate(service, t.lang, *t.date);
    if (t.updated) {
      updated_iso = t.updated->iso();
      updated_text = LongDate(service, t.lang, *t.updated);
    }
    dates = std::make_unique<site::Dates>(site::Dates::Day{iso, text},
                                          site::Dates::Day{updated_iso, updated_text});
  }
  std::string iso, text, updated_iso, updated_text;
  std::unique_ptr<site::Dates> dates;  // null for an undated page
};

// What fills a tile: the cover in its widths, or nothing.
struct Cover {
  Cover(const std::string& uid, const Site::Translation& t, components::Picture::Fetch fetch) {
    if (!t.cover) return;
    variants = Addresses(uid, *t.cover);
    picture = std::make_unique<components::Picture>(variants, t.cover_alt,
                                                    components::Picture::Where::kTile, fetch);
  }
  const components::Picture& component() const {
    if (picture) return *picture;
    return blank;
  }
  components::Variants variants;
  std::unique_ptr<components::Picture> picture;
  components::Picture blank;
};

// The page `number` of the home page's tiles in `lang` (the first is the
// home page): its text on the first, then a tile per page in the language,
// per_page to a page of tiles, from `listed`, the language's pages in the
// home page's order.
void RenderTiles(Table::Row& row, const Renderer& render, const Site& site, const Table& table,
                 const translate::Service& service, const Language& lang, const Listing& listed,
                 int number) {
  const std::string& code = lang.code();
  const int pages = TilePages(site, code);
  auto home = site.config.home.find(code);
  const std::string home_title = home != site.config.home.end() && !home->second.title.empty()
                                     ? home->second.title
                                     : site.config.name;
  const std::string description =
      home != site.config.home.end() ? home->second.description : std::string();
  const auto text = std::find_if(site.home_texts.begin(), site.home_texts.end(),
                                 [&](const Site::HomeText& h) { return h.lang == code; });
  const html::Raw intro(text != site.home_texts.end() ? text->body : std::string_view());
  const std::size_t from = static_cast<std::size_t>(number - 1) * site.config.per_page;
  const std::size_t to =
      std::min(listed.size(), from + static_cast<std::size_t>(site.config.per_page));
  // The first tile fills the top of the first screen, so its picture is
  // fetched first; the others wait until they near the view.
  std::vector<std::unique_ptr<Cover>> covers;
  std::vector<std::unique_ptr<PageDates>> dates;
  std::vector<std::string> links(to - from);
  std::vector<pages::Tile> tiles;
  for (std::size_t i = from; i < to; ++i) {
    const auto& [page, t] = listed[i];
    covers.push_back(std::make_unique<Cover>(
        page->uid, *t,
        tiles.empty() ? components::Picture::Fetch::kFirst : components::Picture::Fetch::kLazy));
    dates.push_back(std::make_unique<PageDates>(service, *t));
    std::string& link = links[tiles.size()];
    link = Address(*table.showing(page->uid, code));
    tiles.push_back({html::URL(link), html::Text(t->title), &covers.back()->component(),
                     dates.back()->dates.get()});
  }
  const std::string previous = number == 1 ? "" : Address(code, TilesPath(number - 1));
  const std::string next = number == pages ? "" : Address(code, TilesPath(number + 1));
  const site::Pager pager(previous, next, number, pages);
  const bool first = number == 1;
  const pages::Home listing(tiles, first && text != site.home_texts.end() ? &intro : nullptr,
                            pages > 1 ? &pager : nullptr);
  std::string title = home_title;
  if (!first) {
    std::string where(service.Text(code, "tiles.page"));
    where.replace(where.find("{page}"), 6, std::to_string(number));
    where.replace(where.find("{pages}"), 7, std::to_string(pages));
    title += " – " + where;
  }
  // The other languages' links lead to the same page of their tiles where
  // they have one, else to their home page.
  const Nav nav = Links(site, row.alternates);
  render.render(row, lang, title, description, nav.links, listing);
}

// The page `page` in `lang`, or, titled `missing`, the page that says it is
// in its other languages only.
void RenderPage(Table::Row& row, const Renderer& render, const Site& site, const Table& table,
                const translate::Service& service, const Language& lang,
                const Site::PageFolder& page, const std::string& missing) {
  const Nav nav = Links(site, PageIn(table, site, page.uid));
  const auto it = std::find_if(page.translations.begin(), page.translations.end(),
                               [&](const Site::Translation& t) { return t.lang == lang.code(); });
  if (it == page.translations.end()) {
    std::vector<std::string> paths;
    for (const Site::Translation& t : page.translations)
      paths.push_back(Address(*table.showing(page.uid, t.lang)));
    std::vector<site::NotFound::Elsewhere> elsewhere;
    for (std::size_t i = 0; i < page.translations.size(); ++i)
      elsewhere.push_back(
          {page.translations[i].lang, paths[i], html::Text(page.translations[i].title)});
    render.render(row, lang, missing, "", nav.links, site::NotFound(elsewhere));
    return;
  }
  const Site::Translation& t = *it;
  const Cover cover(page.uid, t, components::Picture::Fetch::kFirst);
  const PageDates dates(service, t);
  const html::Raw body(t.body);
  const pages::ContentPage content({html::Text(t.title), components::PageHeading::Level::kH1,
                                    &cover.component(), &body, dates.dates.get()});
  render.render(row, lang, t.title + " – " + site.config.name, t.description, nav.links, content);
}

// The rows of a site are laid out first, so that every answer can name any
// address; then each is rendered.
class SiteRenderer {
 public:
  SiteRenderer(const Site& site, const translate::Service& service, Problems& problems,
               bool live_reload)
      : site_(site), service_(service), problems_(problems), render_(site, live_reload) {
    for (const std::string& code : site.languages) languages_.emplace_back(site, service, code);
  }

  Table run() {
    add_listings();
    add_pages();
    add_fallbacks();
    add_files();
    add_aliases();
    add_gone();
    for (const auto& job : jobs_) job();
    for (Table::Row& row : table_.rows())
      if (row.type.empty() && row.target.empty()) row.ids = ElementIds(row.page);
    return std::move(table_);
  }

 private:
  // Adds `row`, to be rendered by `job`; where its address is taken, a
  // problem of what makes it, at `file` and `line`.
  void add(Table::Row row, std::function<void(Table::Row&)> job, const std::string& file = {},
           int line = 0, const std::string& what = {}) {
    const std::string lang = row.lang, path = row.path, origin = row.origin;
    Table::Row* added = table_.add(std::move(row));
    if (!added) {
      const std::string taken = "is taken by " + table_.find(lang, path)->origin;
      problems_.add(file, line,
                    what.empty()
                        ? "the address " + Address(lang, path) + " of " + origin + " " + taken
                        : what + " " + taken);
      return;
    }
    if (job) jobs_.push_back([added, job = std::move(job)] { job(*added); });
  }

  // Each language's home page and the pages of its tiles after it, the
  // same page of every language side by side.
  void add_listings() {
    int most = 1;
    for (const Language& lang : languages_) {
      listed_[lang.code()] = Listed(site_, lang.code());
      most = std::max(most, TilePages(site_, lang.code()));
    }
    for (int number = 1; number <= most; ++number) {
      std::vector<Table::Alternate> same;
      for (const Language& lang : languages_)
        if (TilePages(site_, lang.code()) >= number)
          same.push_back({lang.code(), TilesPath(number)});
      for (const Language& lang : languages_) {
        if (TilePages(site_, lang.code()) < number) continue;
        const std::string origin = number == 1 ? "the home page of " + lang.code()
                                               : "the page " + std::to_string(number) +
                                                     " of the home page's tiles of " + lang.code();
        add({.lang = lang.code(), .path = TilesPath(number), .alternates = same, .origin = origin},
            [this, &lang, number](Table::Row& row) {
              RenderTiles(row, render_, site_, table_, service_, lang, listed_[lang.code()],
                          number);
            });
      }
    }
  }

  // Every page in each language: where it has the language, the page; else
  // the page that says it is in the others.
  void add_pages() {
    for (const Site::PageFolder& page : site_.pages) {
      std::vector<Table::Alternate> same;
      for (const Site::Translation& t : page.translations) same.push_back({t.lang, "/" + page.uid});
      for (const Language& lang : languages_) {
        const bool has = std::any_of(same.begin(), same.end(), [&](const Table::Alternate& a) {
          return a.lang == lang.code();
        });
        Table::Row row{
            .lang = lang.code(), .path = "/" + page.uid, .origin = "the page pages/" + page.uid};
        if (has) {
          row.shows = page.uid;
          row.alternates = same;
        } else {
          row.status = 404;
        }
        add(
            std::move(row),
            [this, &lang, &page](Table::Row& r) {
              RenderPage(r, render_, site_, table_, service_, lang, page, missing(lang));
            },
            "pages/" + page.uid);
      }
    }
  }

  // In each language, the page for an address without one: every path of
  // one segment without a row, and every path directly below /page, where
  // the pages of tiles are.
  void add_fallbacks() {
    for (const Language& lang : languages_)
      for (const char* path : {"/*", "/page/*"})
        add({.lang = lang.code(),
             .path = path,
             .status = 404,
             .origin = "the page for an address without a page in " + lang.code()},
            [this, &lang](Table::Row& row) {
              render_.render(row, lang, missing(lang), "", Links(site_, {}).links,
                             site::NotFound({}));
            });
  }

  // The rows of a content type, which the server serves as files: each
  // language's feed, the sitemap, robots.txt and the stylesheet; a file of
  // static/ of the same name takes the place of one.
  void add_files() {
    auto file = [&](const std::string& lang, const std::string& path, const std::string& type,
                    const std::string& origin, std::function<std::string()> make) {
      const std::string in_tree = (lang.empty() ? "" : lang + "/") + path.substr(1);
      if (std::find(site_.static_files.begin(), site_.static_files.end(), in_tree) !=
          site_.static_files.end())
        return;
      add({.lang = lang, .path = path, .type = type, .origin = origin},
          [make = std::move(make)](Table::Row& row) { row.page = make(); });
    };
    for (const Language& lang : languages_)
      if (HasFeed(site_, lang.code()))
        file(lang.code(), std::string(kFeedPath), std::string(kFeedType),
             "the feed of " + lang.code(),
             [this, &lang] { return Feed(site_, table_, lang.code()); });
    file("", "/sitemap.xml", "application/xml", "the sitemap",
         [this] { return Sitemap(table_, site_.config.base_url); });
    file("", "/robots.txt", "text/plain; charset=utf-8", "robots.txt",
         [this] { return Robots(site_); });
    file("", "/css/output.css", "text/css; charset=utf-8", "the stylesheet",
         [] { return SiteStylesheet(); });
  }

  // The pages' old addresses, each a redirect to its page in the language
  // of the file that names it.
  void add_aliases() {
    for (const Site::PageFolder& page : site_.pages)
      for (const Site::Alias& alias : page.aliases)
        if (const Table::Row* to = table_.showing(page.uid, alias.lang))
          add({.lang = "",
               .path = alias.path,
               .status = 301,
               .target = Address(*to),
               .origin = "the alias at " + alias.file + ":" + std::to_string(alias.line)},
              {}, alias.file, alias.line, std::string("alias ").append(Quoted(alias.written)));
  }

  // site.yaml's addresses that are gone: each a page that says so, in the
  // language it is under, else in the first of the site's languages.
  void add_gone() {
    for (const Config::Gone& gone : site_.config.gone) {
      const std::string& code = gone.lang.empty() ? site_.languages.front() : gone.lang;
      const auto lang = std::find_if(languages_.begin(), languages_.end(),
                                     [&](const Language& l) { return l.code() == code; });
      add(
          {.lang = gone.lang,
           .path = gone.path,
           .status = 410,
           .origin = "the gone address at site.yaml:" + std::to_string(gone.line)},
          [this, &lang = *lang](Table::Row& row) {
            const std::string title =
                std::string(service_.Text(lang.code(), "gone.title")) + " – " + site_.config.name;
            render_.render(row, lang, title, "", Links(site_, {}).links, site::Gone());
          },
          "site.yaml", gone.line, "gone " + Quoted(gone.written));
    }
  }

  std::string missing(const Language& lang) const {
    return std::string(service_.Text(lang.code(), "notFound.title")) + " – " + site_.config.name;
  }

  const Site& site_;
  const translate::Service& service_;
  Problems& problems_;
  Renderer render_;
  std::deque<Language> languages_;
  std::map<std::string, Listing> listed_;
  Table table_;
  std::vector<std::function<void()>> jobs_;
};

}  // namespace

Table RenderSite(const Site& site, const translate::Service& service, Problems& problems,
                 bool live_reload) {
  return SiteRenderer(site, service, problems, live_reload).run();
}

}  // namespace sitebuild
