/*
 * Builds one Handler over the page source and shares it among the routes' lambdas, each holding
 * its own reference.
 */
#include "internal/handlers/handlehome/resource.h"

namespace handlehome {

std::shared_ptr<const Handler> New(http::ServeMux& mux, const page::Source& src) {
  std::shared_ptr<const Handler> h(new Handler(src));
  mux.handle("GET /{$}", [h](http::ResponseWriter& w, const http::Request& r) { h->home(w, r); });
  mux.handle("GET /{uid}", [h](http::ResponseWriter& w, const http::Request& r) { h->page(w, r); });
  // Without this route a two-segment path such as /page/2 matches neither pattern above.
  if (src.AnswersTilePages())
    mux.handle("GET /page/{number}",
               [h](http::ResponseWriter& w, const http::Request& r) { h->tiles(w, r); });
  return h;
}

}  // namespace handlehome
