#include "internal/templer/middleware.h"

#include <new>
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

RequestPath* Record(const context::Context& ctx) {
  RequestPath* const* p = ctx.value<RequestPath*>(ctxKey{});
  return p ? *p : nullptr;
}

}  // namespace

// A context names the record by the path as received.
static void DescribeContextValue(RequestPath* const& p, std::string& out) {
  out += p->received;
}

http::Handler Middleware(http::Handler next) {
  return [next = std::move(next)](http::ResponseWriter& w, const http::Request& r) {
    // A copy: the shared URL record's path is rewritten for the localized routes.
    auto& arena = r.context().arena();
    const std::string& path = r.url->path;
    char* copy = static_cast<char*>(arena.allocate(path.size() + 1, 1));
    path.copy(copy, path.size());
    const std::string_view received(copy, path.size());
    auto* rec = new (arena.allocate(sizeof(RequestPath), alignof(RequestPath)))
        RequestPath{received, {}, received};
    next(w, r.with_context(context::WithValue(r.context(), ctxKey{}, rec)));
  };
}

const RequestPath* Find(const context::Context& ctx) {
  return Record(ctx);
}

std::string_view Path(const context::Context& ctx) {
  const RequestPath* rec = Record(ctx);
  if (!rec) {
    logging::Error("could not extract request path from context");
    return {};
  }
  std::string_view p = rec->received;
  if (!p.empty() && p.front() == '/') p.remove_prefix(1);
  return p;
}

void Localize(const context::Context& ctx, std::string_view lang, std::string_view local) {
  if (RequestPath* rec = Record(ctx)) {
    rec->lang = lang;
    rec->local = local;
  }
}

}  // namespace templer
