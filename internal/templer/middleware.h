#pragma once

#include <string_view>

#include "platform/context/context.h"
#include "platform/http/handler.h"

namespace templer {

// Stores the request path, as received, in the request context, where the
// page layout reads it back to build its language links.
http::Handler Middleware(http::Handler next);

// The stored request path without its leading "/"; "" (after an error line)
// when the context holds none.
std::string_view Path(const context::Context& ctx);

}  // namespace templer
