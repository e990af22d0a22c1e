/*
 * Registers the routes of the home page, the content pages and the source's own paths, each as a
 * lambda holding a shared_ptr to one Handler. The last route to go frees that Handler, which
 * itself keeps only a reference to the page source.
 */
#include "internal/handlers/handlehome/resource.h"

#include <string>
#include <utility>

#include "platform/http/error.h"

namespace handlehome {

namespace {

void NotFound(http::ResponseWriter& w, const http::Request&) {
  http::WriteError(w, "404 page not found", 404);
}

}  // namespace

std::shared_ptr<const Handler> New(http::ServeMux& mux, const page::Source& src,
                                   http::Handler elsewhere) {
  // Handler::deeper calls elsewhere without testing it, so an empty one is replaced before it is
  // moved in.
  if (!elsewhere) elsewhere = NotFound;
  // Plain new, as make_shared could not reach the private constructor.
  std::shared_ptr<const Handler> h(new Handler(src, std::move(elsewhere)));
  mux.handle("GET /{$}", [h](http::ResponseWriter& w, const http::Request& r) { h->home(w, r); });
  mux.handle("GET /{uid}", [h](http::ResponseWriter& w, const http::Request& r) { h->page(w, r); });
  for (const std::string& path : src.DeeperPaths())
    mux.handle("GET " + path,
               [h](http::ResponseWriter& w, const http::Request& r) { h->deeper(w, r); });
  return h;
}

void NewOutside(http::ServeMux& mux, const page::Source& src) {
  if (src.OutsidePaths().empty()) return;
  std::shared_ptr<const Handler> h(new Handler(src, NotFound));
  for (const std::string& path : src.OutsidePaths())
    mux.handle("GET " + path,
               [h](http::ResponseWriter& w, const http::Request& r) { h->deeper(w, r); });
}

}  // namespace handlehome
