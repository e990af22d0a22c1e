/*
 * Answers the home page and single pages from the fixed records, laid out by the page templates on
 * each request. Both methods take the same path: ask records_, return its error before anything is
 * shown, build the view on the stack, and hand it to show. The constants below are shared by every
 * request.
 */
#include "internal/components/page/sample.h"

#include <memory_resource>
#include <vector>

#include "web/components/imagetile.h"
#include "web/layouts/document.h"
#include "web/layouts/head.h"
#include "web/layouts/languages.h"
#include "web/layouts/page_view.h"
#include "web/pages/index.h"
#include "web/pages/page.h"

namespace page {

namespace {

// Every tile shows the placeholder, whatever the record's CoverImageUID.
const components::Picture kPlaceholder(components::kPlaceholderImage);
// kHead and kLanguages must stay above kDocument, which is constructed from them: a file's globals
// are initialized in order of definition.
const layouts::Head kHead;
const layouts::LanguageLinks kLanguages;
const layouts::Document kDocument(html::Text("hello"), html::Text::Escaped("quillfern"), kHead,
                                  kLanguages);

}  // namespace

// A tile links to the page under the site root: the language-prefix
// redirect picks the language.
base::Error Sample::ShowHome(const context::Context& ctx, const Show& show) const {
  auto [headers, err] = records_.GetPages();
  if (err) return err;
  // The list takes its memory from the request's arena, in one reservation.
  std::pmr::vector<pages::Tile> tiles(&ctx.arena());
  tiles.reserve(headers.size());
  for (const PageHeader& h : headers)
    tiles.push_back({html::URL("/", h.UID), html::Text(h.Title), &kPlaceholder});
  const pages::Home home(tiles);
  show(layouts::PageView(kDocument, home));
  return {};
}

base::Error Sample::ShowPage(const context::Context& ctx, std::string_view uid,
                             const Show& show) const {
  auto [p, err] = records_.GetPage(ctx, uid);
  if (err) return err;
  // A named local, because content is given its address.
  const html::Raw body(p.Content);
  const pages::ContentPage content(
      {html::Text(p.Title), components::PageHeading::Level::kH2, &kPlaceholder, &body});
  show(layouts::PageView(kDocument, content));
  return {};
}

}  // namespace page
