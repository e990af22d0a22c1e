#pragma once

#include "platform/http/handler.h"

namespace server {

// The development build's end of its live reload (web/layouts/live_reload.h):
// answers layouts::kLiveReloadPath with this server's start, and passes
// every other request to `next`. In front of the request log, so that a
// tab's polling does not fill it.
http::Handler liveReload(http::Handler next);

}  // namespace server
