#pragma once

#include <functional>

#include "platform/http/request.h"
#include "platform/http/response_writer.h"

namespace http {

// Every handler has this shape: it answers the request through the writer and
// returns nothing. A middleware takes the next handler and returns one around it.
using Handler = std::function<void(ResponseWriter&, const Request&)>;
using Middleware = std::function<Handler(Handler next)>;

}  // namespace http
