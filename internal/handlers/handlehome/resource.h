#pragma once

#include <memory>

#include "internal/components/page/controller.h"
#include "internal/handlers/handlehome/controller.h"
#include "platform/http/mux.h"

namespace handlehome {

// Makes the Handler over `srv` and registers its two routes on `mux`:
// "GET /{$}" for the home page, then "GET /{uid}" for a content page. The
// routes keep the Handler alive as long as the multiplexer.
std::shared_ptr<const Handler> New(http::ServeMux& mux, std::shared_ptr<const pageService> srv);
// The same over the site's page source.
std::shared_ptr<const Handler> New(http::ServeMux& mux, page::Service srv);

}  // namespace handlehome
