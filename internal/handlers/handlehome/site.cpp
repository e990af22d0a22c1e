/*
 * Answers a site's home and content pages by fetching them from the page source in the request's
 * language, filling a layouts::Document with title, description and status, and passing both to
 * layouts::Render.
 */
#include "internal/handlers/handlehome/site.h"

#include <utility>

#include "internal/components/translate/context.h"
#include "web/layouts/render.h"
#include "web/pages/index.h"
#include "web/pages/notfound.h"
#include "web/pages/page.h"

namespace handlehome {

// A page-source failure other than a missing page is answered as the
// sample's are: a bare 500.
void SiteHandler::home(http::ResponseWriter& w, const http::Request& r) const {
  const context::Context& ctx = r.context();
  const std::string_view lang = translate::Language(ctx);
  auto [headers, err] = src.GetPages(lang);
  if (err) {
    w.write_header(500);
    return;
  }
  const page::Site& site = src.site();
  layouts::Document doc{
      .title = site.name, .name = site.name, .title_is_whole = true, .every_language = true};
  // A language without a home entry keeps the site's name as its title and has no description set.
  if (const page::SiteHome* home = site.home(lang)) {
    doc.title = home->title;
    doc.description = home->description;
  }
  layouts::Render(ctx, w, r, pages::Home(std::move(headers)), doc);
}

void SiteHandler::page(http::ResponseWriter& w, const http::Request& r) const {
  const context::Context& ctx = r.context();
  const std::string_view uid = r.path_value("uid");
  auto [content, err] = src.GetPage(translate::Language(ctx), uid);
  layouts::Document doc{.name = src.site().name, .languages = src.Languages(uid)};
  // Tested before the general error check, which would turn a missing page into a bare 500.
  if (err == base::Error(page::NotFound())) {
    doc.title = translate::Text(ctx, "notFound.title");
    doc.title_escaped = false;
    doc.status = 404;
    layouts::Render(ctx, w, r, pages::NotFound(doc.languages), doc);
    return;
  }
  if (err) {
    w.write_header(500);
    return;
  }
  // Filled in before content is moved into the page below, after which its fields can no longer be
  // relied on.
  doc.title = content.Title;
  doc.description = content.Description;
  layouts::Render(ctx, w, r, pages::ContentPage(std::move(content)), doc);
}

}  // namespace handlehome
