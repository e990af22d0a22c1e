/*
 * Builds the Content that the routes share: it finds the carried bundle, opens it, adds its files
 * to a tree begun with the built-in assets, and points the pages and searches at it. Without a
 * bundle the sample's pages and the built-in assets stay. A failure on the way ends the process
 * through Refuse, so a caller never sees a half-filled Content.
 */
#include "internal/server/content.h"

#include <cstdlib>
#include <optional>
#include <string>

#include "internal/components/translate/resource.h"
#include "internal/server/carried_bundle.h"
#include "platform/log/log.h"
#include "web/resource.h"

namespace server {

namespace {

[[noreturn]] void Refuse(const std::string& why) {
  logging::Error("could not load the site bundle", {logging::String("err", why)});
  std::exit(1);
}

}  // namespace

std::shared_ptr<const Content> Content::Load() {
  std::shared_ptr<Content> c(new Content());
  c->assets_ = web::GetStaticFS();
  std::optional<page::Bundle::Place> place;
  std::string error;
  if (!FindCarriedBundle(place, error)) Refuse(error);
  if (!place) return c;

  c->bundle_ = page::Bundle::Open(*place, error);
  if (!c->bundle_) Refuse(error);
  if (base::Error err = c->tree_.add_all(c->assets_)) Refuse(err.message());
  for (const page::Bundle::File& f : c->bundle_->files())
    if (base::Error err = c->tree_.add(f.path, f.data, f.sealed, f.type))
      Refuse("the site bundle's file \"" + std::string(f.path) +
             "\" cannot be served: " + err.message());
  // The rows of a content type are files of the asset tree, at their paths
  // under their languages: "de/feed.xml".
  for (const page::Bundle::Row& row : c->bundle_->rows()) {
    if (row.type.empty()) continue;
    // The path's leading "/" is cut: "de" and "/feed.xml" give "de/feed.xml", an empty language
    // "feed.xml".
    const std::string path =
        std::string(row.lang) + (row.lang.empty() ? "" : "/") + std::string(row.path.substr(1));
    if (base::Error err = c->tree_.add(path, row.page.data, row.page.sealed, row.type))
      Refuse("the site bundle's file \"" + path + "\" cannot be served: " + err.message());
  }
  c->assets_ = c->tree_.build();
  c->site_ = std::make_unique<page::SiteSource>(*c->bundle_);
  c->pages_ = c->site_.get();
  const auto languages = translate::New();
  // The searches read their indexes in place in `bundle_`, which is declared before them and so
  // destroyed after them.
  if (base::Error err =
          handlesearch::OpenSearches(*c->bundle_, languages->SupportedLanguages(), c->searches_))
    Refuse(err.message());
  return c;
}

}  // namespace server
