#pragma once

#include <cstdint>
#include <deque>
#include <memory>

#include "internal/components/page/source.h"
#include "internal/handlers/handlesearch/searches.h"
#include "platform/http/handler.h"

namespace http {
class ServeMux;
}

namespace handlesearch {

// The handler of a site's search: a page of results of the query q in the
// request's language, rendered on request into the search page the site
// tool made (searches.h), whole or as the fragment of the partial
// navigation script. Made once by New and shared, read-only, by the routes
// it registers; each thread has a search::Searcher of its own for each
// language, made when it first searches there, so nothing is locked.
class Handler {
 private:
  friend std::shared_ptr<const Handler> New(http::ServeMux& mux, const std::deque<Search>& searches,
                                            const page::Source& pages);
  Handler(const std::deque<Search>& searches, const page::Source& pages);

  // GET /suche, GET /search: the search of the request's language, where
  // that is its path; else the page that the source has there.
  void search(http::ResponseWriter& w, const http::Request& r) const;

  const std::deque<Search>& searches_;
  const page::Source& pages_;
  // Which handler of the process this is: a thread's Searchers are its.
  std::uint64_t serial_;
};

}  // namespace handlesearch
