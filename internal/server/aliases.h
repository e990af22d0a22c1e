#pragma once

#include <span>

#include "internal/components/page/bundle.h"
#include "platform/http/mux.h"

namespace server {

// One exact route per alias of a site on `mux`, for every method, each
// answered by a permanent redirect (301) to its page's address. The
// aliases' texts must outlive the routes.
void registerAliases(http::ServeMux& mux, std::span<const page::Bundle::Alias> aliases);

}  // namespace server
