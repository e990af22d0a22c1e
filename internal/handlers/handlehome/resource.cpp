#include "internal/handlers/handlehome/resource.h"

#include <utility>

namespace handlehome {

namespace {

class pageSource final : public pageService {
 public:
  explicit pageSource(page::Service s) : s_(s) {}
  page::Result<page::Page> GetPage(const context::Context& ctx,
                                   std::string_view uid) const override {
    return s_.GetPage(ctx, uid);
  }
  page::Result<std::vector<page::PageHeader>> GetPages() const override { return s_.GetPages(); }

 private:
  page::Service s_;
};

}  // namespace

std::shared_ptr<const Handler> New(http::ServeMux& mux, std::shared_ptr<const pageService> srv) {
  std::shared_ptr<const Handler> h(new Handler(std::move(srv)));
  mux.handle("GET /{$}", [h](http::ResponseWriter& w, const http::Request& r) { h->home(w, r); });
  mux.handle("GET /{uid}", [h](http::ResponseWriter& w, const http::Request& r) { h->page(w, r); });
  return h;
}

std::shared_ptr<const Handler> New(http::ServeMux& mux, page::Service srv) {
  return New(mux, std::make_shared<const pageSource>(srv));
}

std::shared_ptr<const SiteHandler> New(http::ServeMux& mux, const page::Site& site) {
  std::shared_ptr<const SiteHandler> h(new SiteHandler(page::SiteSource(site)));
  mux.handle("GET /{$}", [h](http::ResponseWriter& w, const http::Request& r) { h->home(w, r); });
  mux.handle("GET /{uid}", [h](http::ResponseWriter& w, const http::Request& r) { h->page(w, r); });
  return h;
}

}  // namespace handlehome
