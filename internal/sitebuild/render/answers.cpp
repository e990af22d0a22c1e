#include "internal/sitebuild/render/answers.h"

#include <algorithm>
#include <deque>
#include <functional>
#include <map>

#include "internal/components/translate/resource.h"
#include "internal/sitebuild/render/element_ids.h"
#include "internal/sitebuild/render/feed.h"
#include "internal/sitebuild/render/listing.h"
#include "internal/sitebuild/render/renderer.h"
#include "internal/sitebuild/render/search_index.h"
#include "internal/sitebuild/render/sitemap.h"
#include "internal/sitebuild/render/stylesheet.h"
#include "internal/sitebuild/render/tag_listing.h"
#include "web/pages/index.h"
#include "web/pages/page.h"
#include "web/site/gone.h"
#include "web/site/notfound.h"
#include "web/site/pager.h"
#include "web/site/search_page.h"
#include "web/site/tag_links.h"
#include "web/site/tag_list.h"
#include "web/site/tag_page.h"

namespace sitebuild {

namespace {

using layouts::LanguageLinks;

// Which page of a listing's tiles this is, in `lang`: "Seite 2 von 5".
std::string Where(const translate::Service& service, const std::string& lang, int number,
                  int pages) {
  std::string where(service.Text(lang, "tiles.page"));
  where.replace(where.find("{page}"), 6, std::to_string(number));
  where.replace(where.find("{pages}"), 7, std::to_string(pages));
  return where;
}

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
  const Tiles tiles(table, service, code, listed, from, to);
  const std::string previous = number == 1 ? "" : Address(code, TilesPath(number - 1));
  const std::string next = number == pages ? "" : Address(code, TilesPath(number + 1));
  const site::Pager pager(previous, next, number, pages);
  const bool first = number == 1;
  const pages::Home listing(tiles.tiles(),
                            first && text != site.home_texts.end() ? &intro : nullptr,
                            pages > 1 ? &pager : nullptr);
  const std::string title =
      first ? home_title : home_title + " – " + Where(service, code, number, pages);
  // The other languages' links lead to the same page of their tiles where
  // they have one, else to their home page.
  const Nav nav = Links(site, row.alternates);
  Shared shared(site, service, row, title, description);
  render.render(row, lang, title, description, nav.links, listing, {.shared = &shared});
}

// The page that says that `page` is not at this address in `lang`: where
// it lacks the language, which ones it is in; where it is at another
// address in the language (`moved`), that address.
void RenderElsewhere(Table::Row& row, const Renderer& render, const Site& site, const Table& table,
                     const Language& lang, const Site::PageFolder& page, const std::string& title,
                     bool moved) {
  const Nav nav = Links(site, PageIn(table, site, page.uid));
  std::vector<const Site::Translation*> shown;
  for (const Site::Translation& t : page.translations)
    if (!moved || t.lang == lang.code()) shown.push_back(&t);
  std::vector<std::string> paths;
  for (const Site::Translation* t : shown)
    paths.push_back(Address(*table.showing(page.uid, t->lang)));
  std::vector<site::NotFound::Elsewhere> elsewhere;
  for (std::size_t i = 0; i < shown.size(); ++i)
    elsewhere.push_back({shown[i]->lang, paths[i], html::Text(shown[i]->title)});
  render.render(row, lang, title, "", nav.links, site::NotFound(elsewhere, moved));
}

// The page `page` in `lang`, which it has: `t`.
void RenderPage(Table::Row& row, const Renderer& render, const Site& site, const Table& table,
                const translate::Service& service, const Language& lang,
                const Site::PageFolder& page, const Site::Translation& t) {
  const Nav nav = Links(site, PageIn(table, site, page.uid));
  const Cover cover(page.uid, t, components::Picture::Fetch::kFirst);
  const PageDates dates(service, t);
  const html::Raw body(t.body);
  std::vector<std::string> hrefs;
  std::vector<site::TagLinks::Link> links;
  hrefs.reserve(t.tags.size());
  for (const Site::Translation::TagKey& key : t.tags)
    if (const Tag* tag = FindTag(site.config.tags, key.key))
      if (const Tag::Label* label = tag->in(t.lang))
        links.push_back({hrefs.emplace_back(Address(t.lang, TagPath(label->slug))), label->text});
  const site::TagLinks tags(links);
  const pages::ContentPage content({html::Text(t.title), components::PageHeading::Level::kH1,
                                    &cover.component(), &body, dates.dates.get(),
                                    links.empty() ? nullptr : &tags});
  Shared shared(site, service, row, t.title, t.description);
  shared.page(page, t);
  render.render(row, lang, t.title + " – " + site.config.name, t.description, nav.links, content,
                {.shared = &shared});
}

// The list of the tags of `lang`: each linking to its page, with the
// number of its pages.
void RenderTagList(Table::Row& row, const Renderer& render, const Site& site,
                   const translate::Service& service, const Language& lang,
                   const std::vector<TagIn>& tags) {
  const std::string& code = lang.code();
  std::vector<std::string> hrefs;
  for (const TagIn& tag : tags) hrefs.push_back(Address(code, TagPath(tag.label->slug)));
  std::vector<site::TagList::Entry> entries;
  for (std::size_t i = 0; i < tags.size(); ++i)
    entries.push_back({hrefs[i], tags[i].label->text, tags[i].pages.size()});
  const std::string heading(service.Text(code, "tags.title"));
  const std::string description(service.Text(code, "tags.description"));
  const Nav nav = Links(site, row.alternates);
  Shared shared(site, service, row, heading, description);
  render.render(row, lang, heading + " – " + site.config.name, description, nav.links,
                site::TagList(entries), {.shared = &shared});
}

// The page `number` of the tiles of `tag` in `lang`, paged as the home
// page is. Its language links lead to the same tag in each other language
// (the same page of its tiles where there is one), else to that language's
// list of tags, else to its home page: `in`, the tags of each language.
void RenderTagPage(Table::Row& row, const Renderer& render, const Site& site, const Table& table,
                   const translate::Service& service, const Language& lang, const TagIn& tag,
                   int number, const std::map<std::string, std::vector<TagIn>>& in) {
  const std::string& code = lang.code();
  const std::string& slug = tag.label->slug;
  const int pages = PagesOfTiles(tag.pages.size(), site.config.per_page);
  const std::size_t from = static_cast<std::size_t>(number - 1) * site.config.per_page;
  const std::size_t to =
      std::min(tag.pages.size(), from + static_cast<std::size_t>(site.config.per_page));
  const Tiles tiles(table, service, code, tag.pages, from, to);
  const std::string previous = number == 1 ? "" : Address(code, TagPath(slug, number - 1));
  const std::string next = number == pages ? "" : Address(code, TagPath(slug, number + 1));
  const site::Pager pager(previous, next, number, pages);
  const std::string feed = HasFeed(tag) ? Address(code, TagFeedPath(slug)) : "";
  const site::TagPage page({tag.label->text, tag.pages.size(), feed}, tiles.tiles(),
                           pages > 1 ? &pager : nullptr);
  const std::string heading =
      number == 1 ? tag.label->text : tag.label->text + " – " + Where(service, code, number, pages);
  std::string description(service.Text(code, "tag.description"));
  if (const std::size_t at = description.find("{tag}"); at != std::string::npos)
    description.replace(at, 5, tag.label->text);
  const Nav nav = Links(site, row.alternates, [&](const std::string& other) -> std::string {
    const auto list = in.find(other);
    if (list == in.end()) return {};
    for (const TagIn& t : list->second)
      if (t.tag == tag.tag) return Address(other, TagPath(t.label->slug));
    return Address(other, kTagsPath);
  });
  Shared shared(site, service, row, heading, description);
  render.render(row, lang, heading + " – " + site.config.name, description, nav.links, page,
                {.own_feed = feed,
                 .own_feed_title = feed.empty() ? "" : TagFeedTitle(site, tag),
                 .shared = &shared});
}

// The search page of `lang` under `title`: its heading, then `results`, with
// `query` in the header's field; its language links lead to the search of
// each language, `suffix` after each address. In its fragment, `form`
// stands where the header's form would be swapped in. A link shared to it
// shows the search, whatever the query.
void RenderSearch(Table::Row& row, const Renderer& render, const Site& site,
                  const translate::Service& service, const Language& lang, const std::string& title,
                  std::string_view query, std::string_view suffix, const html::Component& results,
                  const html::Component* form = nullptr) {
  std::vector<std::string> hrefs;
  Table::Row search{.lang = lang.code(), .path = lang.search().substr(1 + lang.code().size())};
  for (const std::string& code : site.languages) {
    const std::string address = SearchAddress(code);
    hrefs.push_back(address.empty() ? "/" + code : address + std::string(suffix));
    if (!address.empty()) search.alternates.push_back({code, address.substr(1 + code.size())});
  }
  std::vector<LanguageLinks::Link> links;
  for (std::size_t i = 0; i < site.languages.size(); ++i)
    links.push_back({site.languages[i], hrefs[i]});
  const components::Picture none;
  const std::string heading(service.Text(lang.code(), "search.title"));
  const std::string description(service.Text(lang.code(), "search.description"));
  const pages::ContentPage page(
      {html::Text(heading), components::PageHeading::Level::kH1, &none, &results});
  Shared shared(site, service, search, heading, description);
  render.render(row, lang, title, description, links, page,
                {.shared = &shared, .query = query, .in_fragment = form});
}

// The rows of a site are laid out first, so that every answer can name any
// address; then each is rendered.
class SiteRenderer {
 public:
  SiteRenderer(const Site& site, const translate::Service& service, Problems& problems,
               bool live_reload, NamedBlobs* blobs)
      : site_(site),
        service_(service),
        problems_(problems),
        render_(site, live_reload),
        blobs_(blobs) {
    for (const std::string& code : site.languages) languages_.emplace_back(site, service, code);
  }

  Table run() {
    add_listings();
    add_pages();
    add_tags();
    add_search();
    add_fallbacks();
    add_files();
    add_aliases();
    add_gone();
    add_other_names();
    for (const auto& job : jobs_) job();
    for (Table::Row& row : table_.rows())
      if (row.type.empty() && row.target.empty()) row.ids = ElementIds(row.page);
    if (blobs_) {
      render_search_shells();
      AddSearchIndexes(site_, table_, *blobs_, problems_);
    }
    return std::move(table_);
  }

 private:
  using Job = std::function<void(Table::Row&)>;

  // Adds `row`, to be rendered by `job`; where its address is taken, a
  // problem of what makes it, at `file` and `line`.
  void add(Table::Row row, Job job, const std::string& file = {}, int line = 0,
           const std::string& what = {}) {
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

  // Every page at its address in each of its languages (its slug there);
  // where it lacks a language, the page that says it is in the others, at
  // its folder's name. Each page's row names it in every language it has,
  // as the table has it.
  void add_pages() {
    for (const Site::PageFolder& page : site_.pages) {
      for (const Language& lang : languages_) {
        const Site::Translation* t = In(page, lang.code());
        Table::Row row{.lang = lang.code(),
                       .path = "/" + (t && !t->slug.empty() ? t->slug : page.uid),
                       .origin = "the page pages/" + page.uid};
        Job job;
        if (t) {
          row.shows = page.uid;
          job = [this, &lang, &page, t](Table::Row& r) {
            RenderPage(r, render_, site_, table_, service_, lang, page, *t);
          };
        } else {
          row.status = 404;
          job = [this, &lang, &page](Table::Row& r) {
            RenderElsewhere(r, render_, site_, table_, lang, page, missing(lang), false);
          };
        }
        add(std::move(row), std::move(job), t ? t->file : "pages/" + page.uid,
            t ? t->slug_line : 0);
      }
    }
    for (Table::Row& row : table_.rows())
      if (!row.shows.empty()) row.alternates = PageIn(table_, site_, row.shows);
  }

  // In each language that has tags: its list of them, then each tag's
  // pages of tiles, the same tag of every language side by side.
  void add_tags() {
    std::vector<Table::Alternate> lists;
    for (const Language& lang : languages_) {
      tags_[lang.code()] = TagsIn(site_, lang.code());
      if (!tags_[lang.code()].empty()) lists.push_back({lang.code(), std::string(kTagsPath)});
    }
    for (const Language& lang : languages_)
      if (!tags_[lang.code()].empty())
        add({.lang = lang.code(),
             .path = std::string(kTagsPath),
             .alternates = lists,
             .origin = "the list of tags of " + lang.code()},
            [this, &lang](Table::Row& row) {
              RenderTagList(row, render_, site_, service_, lang, tags_[lang.code()]);
            });
    for (const Tag& tag : site_.config.tags) {
      std::vector<std::pair<const Language*, const TagIn*>> in;  // the languages it has pages in
      for (const Language& lang : languages_)
        for (const TagIn& t : tags_[lang.code()])
          if (t.tag == &tag) in.emplace_back(&lang, &t);
      const auto pages = [&](const TagIn& t) {
        return PagesOfTiles(t.pages.size(), site_.config.per_page);
      };
      for (int number = 1;; ++number) {
        std::vector<Table::Alternate> same;
        for (const auto& [lang, t] : in)
          if (pages(*t) >= number) same.push_back({lang->code(), TagPath(t->label->slug, number)});
        if (same.empty()) break;
        for (const auto& [lang, t] : in) {
          if (pages(*t) < number) continue;
          add({.lang = lang->code(),
               .path = TagPath(t->label->slug, number),
               .alternates = same,
               .origin = "the tag " + Quoted(tag.key) + " of " + lang->code()},
              [this, lang, t, number](Table::Row& row) {
                RenderTagPage(row, render_, site_, table_, service_, *lang, *t, number, tags_);
              });
        }
      }
    }
  }

  // In each language with a search, the page of the search without a
  // query, which shows the form alone; not in the sitemap.
  void add_search() {
    for (const Language& lang : languages_) {
      if (lang.search().empty()) continue;
      add({.lang = lang.code(),
           .path = lang.search().substr(1 + lang.code().size()),
           .origin = "the search of " + lang.code()},
          [this, &lang](Table::Row& row) {
            const html::Raw none("");
            RenderSearch(row, render_, site_, service_, lang, search_title(lang, ""), "", "", none);
          });
    }
  }

  // The search page of each language with holes for what a request fills
  // in (web/site/search_page.h): the same page as the one without a query
  // where the holes are left empty.
  void render_search_shells() {
    namespace sp = site::search_page;
    for (const Language& lang : languages_) {
      if (lang.search().empty()) continue;
      Table::Row shell;
      const std::string results_hole = layouts::Shell::Hole(sp::kResults),
                        form_hole = layouts::Shell::Hole(sp::kForm);
      const html::Raw results(results_hole), form(form_hole);
      RenderSearch(shell, render_, site_, service_, lang,
                   layouts::Shell::Hole(sp::kTitle) + " – " + site_.config.name,
                   layouts::Shell::Hole(sp::kQuery), layouts::Shell::Hole(sp::kQueryInURL), results,
                   &form);
      layouts::Shell page, fragment;
      if (!page.open(shell.page) || page.holes() != sp::PageHoles(site_.languages.size()) ||
          !fragment.open(shell.fragment) ||
          fragment.holes() != sp::FragmentHoles(site_.languages.size())) {
        problems_.add("site.yaml", 0,
                      "the search page of " + lang.code() +
                          " cannot be made: a text of the site holds the control character "
                          "U+0001");
        continue;
      }
      (*blobs_)[sp::BlobName(lang.code(), "page")] = std::move(shell.page);
      (*blobs_)[sp::BlobName(lang.code(), "fragment")] = std::move(shell.fragment);
    }
  }

  // The search page's title: the query, the search's name, the site's name.
  std::string search_title(const Language& lang, std::string_view query) const {
    const std::string name(service_.Text(lang.code(), "search.title"));
    return (query.empty() ? name : std::string(query) + " – " + name) + " – " + site_.config.name;
  }

  // In each language, the page for an address without one: every path of
  // one segment without a row, and every path directly below /page, where
  // the pages of tiles are, below /tags, where the tags are, and below each
  // tag's /page.
  void add_fallbacks() {
    for (const Language& lang : languages_) {
      std::vector<std::string> paths = {"/*", "/page/*", std::string(kTagsPath) + "/*"};
      for (const TagIn& tag : tags_[lang.code()])
        paths.push_back(TagPath(tag.label->slug) + "/page/*");
      for (const std::string& path : paths)
        add({.lang = lang.code(),
             .path = path,
             .status = 404,
             .origin = "the page for an address without a page in " + lang.code()},
            [this, &lang](Table::Row& row) {
              render_.render(row, lang, missing(lang), "", Links(site_, {}).links,
                             site::NotFound({}));
            });
    }
  }

  // The rows of a content type, which the server serves as files: each
  // language's feed and its tags', the sitemap, robots.txt and the
  // stylesheet; a file of static/ of the same name takes the place of one.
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
    for (const Language& lang : languages_) {
      if (HasFeed(site_, lang.code()))
        file(lang.code(), std::string(kFeedPath), std::string(kFeedType),
             "the feed of " + lang.code(),
             [this, &lang] { return Feed(site_, table_, lang.code()); });
      for (const TagIn& tag : tags_[lang.code()])
        if (HasFeed(tag))
          file(lang.code(), TagFeedPath(tag.label->slug), std::string(kFeedType),
               "the feed of the tag " + Quoted(tag.tag->key) + " of " + lang.code(),
               [this, &lang, &tag] { return TagFeed(site_, table_, lang.code(), tag); });
    }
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

  // A page's other names in each language, where no row has them: its
  // folder's and its slugs in the other languages, which a visitor may
  // carry over from one language to the other (the language redirect sends
  // /about-me to /de/about-me). Each says where the page is.
  void add_other_names() {
    for (const Site::PageFolder& page : site_.pages) {
      std::vector<std::string> names = {page.uid};
      for (const Site::Translation& t : page.translations)
        if (!t.slug.empty() && std::find(names.begin(), names.end(), t.slug) == names.end())
          names.push_back(t.slug);
      for (const Language& lang : languages_) {
        const bool moved = In(page, lang.code()) != nullptr;
        for (const std::string& name : names) {
          if (table_.find(lang.code(), "/" + name)) continue;
          add({.lang = lang.code(),
               .path = "/" + name,
               .status = 404,
               .origin = "the page pages/" + page.uid},
              [this, &lang, &page, moved](Table::Row& row) {
                RenderElsewhere(row, render_, site_, table_, lang, page, missing(lang), moved);
              });
        }
      }
    }
  }

  static const Site::Translation* In(const Site::PageFolder& page, const std::string& lang) {
    for (const Site::Translation& t : page.translations)
      if (t.lang == lang) return &t;
    return nullptr;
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
  std::map<std::string, std::vector<TagIn>> tags_;
  Table table_;
  std::vector<std::function<void()>> jobs_;
  NamedBlobs* blobs_;
};

}  // namespace

Table RenderSite(const Site& site, const translate::Service& service, Problems& problems,
                 bool live_reload, NamedBlobs* blobs) {
  return SiteRenderer(site, service, problems, live_reload, blobs).run();
}

}  // namespace sitebuild
