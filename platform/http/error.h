#pragma once

#include <string_view>

#include "platform/http/request.h"
#include "platform/http/response_writer.h"

namespace http {

// A plain-text error answer: Content-Type "text/plain; charset=utf-8",
// "X-Content-Type-Options: nosniff", no Content-Length set earlier, and the
// message followed by a line feed as the body.
void WriteError(ResponseWriter& w, std::string_view message, int code);

}  // namespace http
