#pragma once

#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "internal/components/page/controller.h"
#include "platform/context/context.h"
#include "platform/http/handler.h"

namespace http {
class ServeMux;
}

namespace handlehome {

// The page source, as the page handlers use it. page::Service is the one
// implementation; New adapts it, so the page package knows nothing of this
// interface.
class pageService {
 public:
  virtual ~pageService() = default;
  virtual page::Result<page::Page> GetPage(const context::Context& ctx,
                                           std::string_view uid) const = 0;
  virtual page::Result<std::vector<page::PageHeader>> GetPages() const = 0;
};

// The handlers of the home page and the content pages. Made once by New and
// shared, read-only, by the routes that New registers.
class Handler {
 private:
  friend std::shared_ptr<const Handler> New(http::ServeMux& mux,
                                            std::shared_ptr<const pageService> srv);
  explicit Handler(std::shared_ptr<const pageService> src) : src(std::move(src)) {}

  // GET /{$}: every page as a tile.
  void home(http::ResponseWriter& w, const http::Request& r) const;
  // GET /{uid}: the page named by the path segment.
  void page(http::ResponseWriter& w, const http::Request& r) const;

  std::shared_ptr<const pageService> src;
};

}  // namespace handlehome
