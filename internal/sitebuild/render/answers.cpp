#include "internal/sitebuild/render/answers.h"

#include <algorithm>
#include <map>
#include <memory>

#include "internal/components/translate/context.h"
#include "internal/components/translate/resource.h"
#include "internal/sitebuild/read/addresses.h"
#include "internal/sitebuild/render/feed.h"
#include "internal/sitebuild/render/listing.h"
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
      feed_ = "/" + FeedPath(lang);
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
  Renderer(const Site& site, bool live_reload, Answers& out)
      : site_(site), live_reload_(live_reload), out_(out) {}

  std::size_t add(const Language& lang, const std::string& title, const std::string& description,
                  const std::vector<LanguageLinks::Link>& links, const html::Component& page,
                  int status, int path_lines) {
    const layouts::Head head(
        {html::Text(description), lang.feed(), html::Text(lang.feed_title()), live_reload_});
    const LanguageLinks nav(links), swapped(links, true);
    const layouts::Document doc(html::Text(title), html::Text(site_.config.name), head, nav);
    const site::WithFooter footed(page, lang.menu());
    const html::Component& shown = lang.menu().empty() ? page : footed;
    Answers::Answer& a = out_.answers.emplace_back();
    a.document = html::ToString(layouts::Base(doc), html::SetChild(lang.context(), shown));
    a.fragment = html::ToString(site::Fragment(html::Text(title), swapped, shown), lang.context());
    a.status = status;
    a.path_lines = path_lines;
    return out_.answers.size() - 1;
  }

 private:
  const Site& site_;
  bool live_reload_;
  Answers& out_;
};

// The header's links of a page that exists in the languages `has`: to it
// in those, to the home page in the others.
struct Nav {
  std::vector<std::string> hrefs;
  std::vector<LanguageLinks::Link> links;  // views of hrefs
};
Nav Links(const Site& site, const std::string& uid, const std::vector<std::string>& has) {
  Nav nav;
  for (const std::string& lang : site.languages)
    nav.hrefs.push_back(
        std::find(has.begin(), has.end(), lang) != has.end() ? "/" + lang + "/" + uid : "/" + lang);
  for (std::size_t i = 0; i < site.languages.size(); ++i)
    nav.links.push_back({site.languages[i], nav.hrefs[i]});
  return nav;
}

// The same for the page `number` of the home page's tiles.
Nav TilesLinks(const Site& site, int number, const std::vector<std::string>& has) {
  Nav nav;
  for (const std::string& lang : site.languages)
    nav.hrefs.push_back(std::find(has.begin(), has.end(), lang) != has.end()
                            ? TilesPath(lang, number)
                            : "/" + lang);
  for (std::size_t i = 0; i < site.languages.size(); ++i)
    nav.links.push_back({site.languages[i], nav.hrefs[i]});
  return nav;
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

// The home page of `lang` (the first page of its tiles) and the pages of
// tiles after it (/<lang>/page/2, ...): its text on the first, then a tile
// per page in the language, per_page to a page of tiles, by uid where all
// else is equal.
std::vector<std::size_t> TileAnswers(Renderer& render, const Site& site,
                                     const translate::Service& service, const Language& lang) {
  const std::string& code = lang.code();
  const auto listed = Listed(site, code);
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
  std::vector<std::size_t> answers;
  for (int number = 1; number <= pages; ++number) {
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
      link = "/" + code + "/" + page->uid;
      tiles.push_back({html::URL(link), html::Text(t->title), &covers.back()->component(),
                       dates.back()->dates.get()});
    }
    const std::string previous = number == 1 ? "" : TilesPath(code, number - 1);
    const std::string next = number == pages ? "" : TilesPath(code, number + 1);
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
    std::vector<std::string> has;
    for (const std::string& other : site.languages)
      if (TilePages(site, other) >= number) has.push_back(other);
    const Nav nav = first ? Links(site, "", {}) : TilesLinks(site, number, has);
    answers.push_back(render.add(lang, title, description, nav.links, listing, 200,
                                 static_cast<int>(first ? site.languages.size() : has.size())));
  }
  return answers;
}

// The answer for `page` in `lang`: the page, or, titled `missing`, the page
// that says it is in its other languages only.
std::size_t PageAnswer(Renderer& render, const Site& site, const translate::Service& service,
                       const Language& lang, const Site::Page& page, const std::string& missing) {
  std::vector<std::string> has;
  for (const Site::Translation& t : page.translations) has.push_back(t.lang);
  const Nav nav = Links(site, page.uid, has);
  const auto it = std::find_if(page.translations.begin(), page.translations.end(),
                               [&](const Site::Translation& t) { return t.lang == lang.code(); });
  if (it == page.translations.end()) {
    std::vector<std::string> paths;
    for (const Site::Translation& t : page.translations)
      paths.push_back("/" + t.lang + "/" + page.uid);
    std::vector<site::NotFound::Elsewhere> elsewhere;
    for (std::size_t i = 0; i < page.translations.size(); ++i)
      elsewhere.push_back(
          {page.translations[i].lang, paths[i], html::Text(page.translations[i].title)});
    return render.add(lang, missing, "", nav.links, site::NotFound(elsewhere), 404,
                      static_cast<int>(has.size()));
  }
  const Site::Translation& t = *it;
  const Cover cover(page.uid, t, components::Picture::Fetch::kFirst);
  const PageDates dates(service, t);
  const html::Raw body(t.body);
  const pages::ContentPage content({html::Text(t.title), components::PageHeading::Level::kH1,
                                    &cover.component(), &body, dates.dates.get()});
  return render.add(lang, t.title + " – " + site.config.name, t.description, nav.links, content,
                    200, static_cast<int>(has.size()));
}

}  // namespace

Answers RenderSite(const Site& site, const translate::Service& service, bool live_reload) {
  Answers out;
  Renderer render(site, live_reload, out);
  const Nav homes = Links(site, "", {});
  for (const std::string& code : site.languages) {
    const Language lang(site, service, code);
    const std::vector<std::size_t> tiles = TileAnswers(render, site, service, lang);
    const std::string missing =
        std::string(service.Text(code, "notFound.title")) + " – " + site.config.name;
    const std::size_t not_found =
        render.add(lang, missing, "", homes.links, site::NotFound({}), 404, 0);
    out.languages.push_back(
        {code, tiles.front(), not_found, std::vector<std::size_t>(tiles.begin() + 1, tiles.end())});
    for (const Site::Page& page : site.pages)
      out.pages.push_back({code, page.uid, PageAnswer(render, site, service, lang, page, missing)});
  }
  for (const Site::Page& page : site.pages)
    for (const Site::Alias& alias : page.aliases)
      out.aliases.push_back({alias.path, "/" + alias.lang + "/" + page.uid});
  std::sort(out.aliases.begin(), out.aliases.end(),
            [](const Answers::Alias& a, const Answers::Alias& b) { return a.path < b.path; });
  return out;
}

}  // namespace sitebuild
