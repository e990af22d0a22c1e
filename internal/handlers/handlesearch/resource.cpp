#include "internal/handlers/handlesearch/resource.h"

#include <set>
#include <string>

namespace handlesearch {

std::shared_ptr<const Handler> New(http::ServeMux& mux, const std::deque<Search>& searches,
                                   const page::Source& pages) {
  std::shared_ptr<const Handler> h(new Handler(searches, pages));
  // The localized routes see the path under any language: one route for
  // each path, whatever language has it.
  std::set<std::string> paths;
  for (const Search& s : searches) paths.insert(s.path);
  for (const std::string& path : paths)
    mux.handle("GET " + path,
               [h](http::ResponseWriter& w, const http::Request& r) { h->search(w, r); });
  return h;
}

}  // namespace handlesearch
