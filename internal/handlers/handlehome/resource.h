#pragma once

#include <memory>

#include "internal/components/page/source.h"
#include "internal/handlers/handlehome/controller.h"
#include "platform/http/mux.h"

namespace handlehome {

// Makes the Handler over `src`, which must outlive the multiplexer, and
// registers its routes on `mux`: "GET /{$}" for the home page, then
// "GET /{uid}" for a content page, then one for each of the source's deeper
// paths ("GET /page/{name}" for a site's), where what the source does not
// answer goes to `elsewhere` (the localized file server, which the rest of
// `mux` reaches; without it, a plain 404). The routes keep the Handler alive as long as the
// multiplexer.
std::shared_ptr<const Handler> New(http::ServeMux& mux, const page::Source& src,
                                   http::Handler elsewhere = {});

// Registers on `mux`, the routes outside the language prefixes, one
// "GET <path>" for each of the source's pages there (page::Source::
// OutsidePaths); none for the sample.
void NewOutside(http::ServeMux& mux, const page::Source& src);

}  // namespace handlehome
