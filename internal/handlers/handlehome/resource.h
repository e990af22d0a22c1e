#pragma once

#include <memory>

#include "internal/components/page/controller.h"
#include "internal/handlers/handlehome/controller.h"
#include "internal/handlers/handlehome/site.h"
#include "platform/http/mux.h"

namespace handlehome {

// Makes the Handler over `srv` and registers its two routes on `mux`:
// "GET /{$}" for the home page, then "GET /{uid}" for a content page. The
// routes keep the Handler alive as long as the multiplexer.
std::shared_ptr<const Handler> New(http::ServeMux& mux, std::shared_ptr<const pageService> srv);
// The same over the site's page source.
std::shared_ptr<const Handler> New(http::ServeMux& mux, page::Service srv);
// A site build's handlers over the pages of `site`, on the same two routes.
std::shared_ptr<const SiteHandler> New(http::ServeMux& mux, const page::Site& site);

}  // namespace handlehome
