#pragma once

#include <string>
#include <string_view>

#include "platform/http/request.h"
#include "platform/http/response_writer.h"

namespace http {

// A redirect answer with the given status (301, 302, ...). A target without
// scheme and host is normalised first: its path part (before any "?") is
// cleaned lexically, keeping a trailing "/", and the query is kept as it is;
// a target that does not parse as a URI reference is sent as it is. A
// backslash right after the leading "/", which browsers read as a second "/"
// and so as a host name to follow, is written as %5c. The
// Location header carries the target with bytes 0x80 and above written as
// %xx; GET and HEAD get "Content-Type: text/html; charset=utf-8", and GET a
// short HTML body that links to the target.
void Redirect(ResponseWriter& w, const Request& r, std::string_view target, int code);

// Makes `target` that of a redirect that keeps the request's query: appends
// "?" and `raw_query` when that is not empty. A bare "?" is not kept.
inline void AppendQuery(std::string& target, std::string_view raw_query) {
  if (raw_query.empty()) return;
  target += '?';
  target += raw_query;
}

}  // namespace http
