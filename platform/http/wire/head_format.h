#pragma once

#include <string>
#include <string_view>

#include "platform/base/ascii.h"

namespace http::wire {

// The current time as an HTTP date ("Sun, 20 Dec 2026 20:32:24 GMT"),
// formatted once a second per thread.
std::string_view Date();

// Whether `name` is a valid header field name (an RFC 9110 token).
inline bool ValidFieldName(std::string_view name) {
  return base::ascii::IsToken(name);
}

// Appends "name: value\r\n". CR, LF and NUL in the value become spaces, so no
// value can end the header block or add a field of its own.
void AppendField(std::string& out, std::string_view name, std::string_view value);

// Appends "HTTP/1.1 <code> <reason>\r\n", or HTTP/1.0 for an HTTP/1.0 client.
void AppendStatusLine(std::string& out, int code, bool http11 = true);

}  // namespace http::wire
