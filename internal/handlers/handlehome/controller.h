#pragma once

#include <memory>
#include <utility>

#include "internal/components/page/source.h"
#include "platform/http/handler.h"

namespace http {
class ServeMux;
}

namespace handlehome {

// The handlers of the home page and the content pages, over one page source
// (the built-in sample or a site's). Made once by New and shared, read-only,
// by the routes that New registers.
class Handler {
 private:
  friend std::shared_ptr<const Handler> New(http::ServeMux& mux, const page::Source& src,
                                            http::Handler elsewhere);
  friend void NewOutside(http::ServeMux& mux, const page::Source& src);
  Handler(const page::Source& src, http::Handler elsewhere)
      : src(src), elsewhere(std::move(elsewhere)) {}

  // GET /{$}: the home page of the request's language.
  void home(http::ResponseWriter& w, const http::Request& r) const;
  // GET /{uid}: the page named by the path segment.
  void page(http::ResponseWriter& w, const http::Request& r) const;
  // The source's deeper paths (page::Source::DeeperPaths) and those
  // outside the languages (OutsidePaths): what it answers there, else what
  // `elsewhere` answers.
  void deeper(http::ResponseWriter& w, const http::Request& r) const;

  const page::Source& src;
  http::Handler elsewhere;
};

}  // namespace handlehome
