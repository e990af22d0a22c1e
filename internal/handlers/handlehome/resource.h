#pragma once

#include <memory>

#include "internal/components/page/source.h"
#include "internal/handlers/handlehome/controller.h"
#include "platform/http/mux.h"

namespace handlehome {

// Makes the Handler over `src`, which must outlive the multiplexer, and
// registers its routes on `mux`: "GET /{$}" for the home page, then
// "GET /{uid}" for a content page, and "GET /page/{number}" for the pages
// of the home page's tiles where the source has them. The routes keep the Handler alive as
// long as the multiplexer.
std::shared_ptr<const Handler> New(http::ServeMux& mux, const page::Source& src);

}  // namespace handlehome
