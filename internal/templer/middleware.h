#pragma once

#include <string_view>

#include "platform/context/context.h"
#include "platform/http/handler.h"

namespace templer {

// Where a request is, as the pipeline finds out: the path as received,
// recorded by Middleware as the request comes in, and for a path that starts
// with a language code that language and the path under it, recorded by the
// language-prefix middleware (Localize). The one record that the handlers,
// the page layout and the request logger read; it lives in the request's
// arena.
struct RequestPath {
  std::string_view received;  // decoded, as received: "/en/about/"
  std::string_view lang;      // "en"; "" while no language prefix is known
  // The path the localized routes see: "/about"; `received` until then.
  std::string_view local;
};

// Records the request's path, as received, in the request context.
http::Handler Middleware(http::Handler next);

// The record of the request, or null when Middleware did not run on it.
const RequestPath* Find(const context::Context& ctx);

// The path as received without its leading "/"; "" (after an error line)
// when the context holds no record.
std::string_view Path(const context::Context& ctx);

// Records the language prefix of the request's path and the path under it;
// both texts must live as long as the request. Without a record in `ctx`
// it does nothing.
void Localize(const context::Context& ctx, std::string_view lang, std::string_view local);

}  // namespace templer
