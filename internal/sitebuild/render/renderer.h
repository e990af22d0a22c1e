#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "internal/components/translate/resource.h"
#include "internal/sitebuild/read/site.h"
#include "internal/sitebuild/render/listing.h"
#include "internal/sitebuild/render/table.h"
#include "platform/context/context.h"
#include "web/components/picture.h"
#include "web/layouts/languages.h"
#include "web/pages/index.h"
#include "web/site/dates.h"
#include "web/site/footer.h"
#include "web/site/shared_fields.h"

// What every answer of a site is rendered with: the language it is in, the
// layout around its page, the header's links, and the parts of the pages
// that show other pages (their tiles, their covers, their dates).
namespace sitebuild {

// Where the search of `lang` is, "/de/suche"; "" for a language without one.
std::string SearchAddress(const std::string& lang);

// What the rendering of one language needs: the language service and the
// language in the context, as the language-prefix middleware puts them;
// and what every page of the language shows: the link to its feed, the
// footer with its menu, the header's search form.
class Language {
 public:
  Language(const Site& site, const translate::Service& service, const std::string& lang);
  const context::Context& context() const { return ctx_; }
  const std::string& code() const { return lang_; }
  const std::string& feed() const { return feed_; }
  const std::string& feed_title() const { return feed_title_; }
  const std::vector<site::WithFooter::Link>& menu() const { return menu_; }
  // Its search, "/de/suche".
  const std::string& search() const { return search_; }

 private:
  std::string lang_;
  context::Root root_;
  context::Context ctx_;
  std::string feed_, feed_title_;
  std::vector<site::WithFooter::Link> menu_;  // views of the site's texts
  std::string search_;
};

// What a whole page tells a chat or a social network that shows a link to
// it (web/site/shared_fields.h): its title and description, its address
// and its languages as the table has them, and for a page of the site its
// cover, its dates and its tags.
class Shared {
 public:
  Shared(const Site& site, const translate::Service& service, const Table::Row& row,
         std::string title, std::string description);
  // The page `page` in the row's language, `t`.
  void page(const Site::PageFolder& page, const Site::Translation& t);
  const site::SharedFields& fields();

 private:
  const Site& site_;
  std::string title_, description_, url_;
  std::string_view locale_;
  std::vector<std::string_view> alternates_, tags_;
  std::string image_url_, published_, modified_;
  site::SharedFields::Image image_;
  bool has_image_ = false;
  std::unique_ptr<site::SharedFields> fields_;
};

// What a page's head holds besides what every page of its language has,
// and its header's search form: the query in its field, and what takes the
// place of its copy in the fragment, where not the copy.
struct PageHead {
  std::string_view own_feed = {};  // a tag's; none when empty
  std::string own_feed_title = {};
  Shared* shared = nullptr;  // none for an address without a page
  std::string_view query = {};
  const html::Component* in_fragment = nullptr;
};

// One answer: the page in the site's layout, whole and as a fragment.
class Renderer {
 public:
  Renderer(const Site& site, bool live_reload) : site_(site), live_reload_(live_reload) {}

  void render(Table::Row& row, const Language& lang, const std::string& title,
              const std::string& description,
              const std::vector<layouts::LanguageLinks::Link>& links, const html::Component& page,
              const PageHead& head = {}) const;

 private:
  const Site& site_;
  bool live_reload_;
};

// The header's links of a row: in each language to the same, where it is in
// that language (`same`, its path under the language), else to `fallback`'s
// path in that language where it gives one, else to that language's home
// page; a home page's link has no final "/".
struct Nav {
  std::vector<std::string> hrefs;
  std::vector<layouts::LanguageLinks::Link> links;  // views of hrefs
};
using NavFallback = std::function<std::string(const std::string& lang)>;
Nav Links(const Site& site, const std::vector<Table::Alternate>& same,
          const NavFallback& fallback = {});

// Where the page `uid` is in each of its languages, as the table has it.
std::vector<Table::Alternate> PageIn(const Table& table, const Site& site, const std::string& uid);

// A page's dates written out in its language, and what shows them.
struct PageDates {
  PageDates(const translate::Service& service, const Site::Translation& t);
  std::string iso, text, updated_iso, updated_text;
  std::unique_ptr<site::Dates> dates;  // null for an undated page
};

// What fills a tile: the cover in its widths, or nothing.
struct Cover {
  Cover(const std::string& uid, const Site::Translation& t, components::Picture::Fetch fetch);
  const components::Picture& component() const { return picture ? *picture : blank; }
  components::Variants variants;
  std::unique_ptr<components::Picture> picture;
  components::Picture blank;
};

// The tiles of `listed` from `from` to `to` (not included), in `lang`, each
// linking to its page where the table has it. The first tile fills the top
// of the first screen, so its picture is fetched first; the others wait
// until they near the view.
class Tiles {
 public:
  Tiles(const Table& table, const translate::Service& service, const std::string& lang,
        const Listing& listed, std::size_t from, std::size_t to);
  std::span<const pages::Tile> tiles() const { return tiles_; }

 private:
  std::vector<std::unique_ptr<Cover>> covers_;
  std::vector<std::unique_ptr<PageDates>> dates_;
  std::vector<std::string> links_;
  std::vector<pages::Tile> tiles_;
};

}  // namespace sitebuild
