#include "internal/templer/middleware.h"

#include <string>

#include "platform/log/log.h"

namespace templer {

namespace {

// The key type is private to this file, so no other code can read or
// overwrite the value.
struct ctxKey {
  int v = 0;
  friend bool operator==(ctxKey, ctxKey) = default;
  friend void DescribeContextKey(ctxKey, std::string& out) { out += "templer.ctxKey"; }
};

}  // namespace

http::Handler Middleware(http::Handler next) {
  return [next = std::move(next)](http::ResponseWriter& w, const http::Request& r) {
    next(w, r.with_context(context::WithValue(r.context(), ctxKey{}, r.url->path)));
  };
}

std::string_view Path(const context::Context& ctx) {
  const std::string_view* path = ctx.value<std::string_view>(ctxKey{});
  if (!path) {
    logging::Error("could not extract request path from context");
    return {};
  }
  std::string_view p = *path;
  if (!p.empty() && p.front() == '/') p.remove_prefix(1);
  return p;
}

}  // namespace templer
