#pragma once

#include <deque>
#include <memory>

#include "internal/components/page/source.h"
#include "internal/handlers/handlesearch/controller.h"
#include "internal/handlers/handlesearch/searches.h"
#include "platform/http/mux.h"

namespace handlesearch {

// Makes the Handler over `searches` and the site's `pages`, which must
// outlive the multiplexer, and registers "GET <path>" on `mux` for the path
// of each search: none where there is no search. The routes keep the
// Handler alive as long as the multiplexer.
std::shared_ptr<const Handler> New(http::ServeMux& mux, const std::deque<Search>& searches,
                                   const page::Source& pages);

}  // namespace handlesearch
