#pragma once

#include <memory>

#include "internal/components/page/site_source.h"
#include "platform/http/handler.h"

namespace http {
class ServeMux;
}

namespace handlehome {

// The handlers of a site build's pages, on the same two routes as Handler:
// each language's home page and the pages in it, and for an address that
// names no page in its language a page that says so (404), in the site's
// layout. Made once by New and shared, read-only, by its routes.
class SiteHandler {
 private:
  friend std::shared_ptr<const SiteHandler> New(http::ServeMux& mux, const page::Site& site);
  explicit SiteHandler(page::SiteSource src) : src(src) {}

  // GET /{$}: the pages of the request's language as tiles.
  void home(http::ResponseWriter& w, const http::Request& r) const;
  // GET /{uid}: the page in the request's language.
  void page(http::ResponseWriter& w, const http::Request& r) const;

  page::SiteSource src;
};

}  // namespace handlehome
