#include "internal/server/routes.h"

#include <chrono>
#include <memory>

#include "internal/components/translate/resource.h"
#include "internal/handlers/handlehome/resource.h"
#include "internal/handlers/handlesearch/resource.h"
#include "internal/server/aliases.h"
#ifdef QUILL_LIVE_RELOAD
#include "internal/server/live_reload.h"
#endif
#include "internal/server/server.h"
#include "internal/server/static.h"
#include "internal/templer/middleware.h"
#include "platform/http/mux.h"
#include "platform/log/log.h"

namespace server {

// The language-prefixed part of the site: the page routes, the search's and
// a file server over the assets, behind the language-prefix middleware.
http::Handler registerOther(std::shared_ptr<const Content> content) {
  auto localized = std::make_shared<http::ServeMux>();
  const http::Handler files = assetServer(content->assets());
  handlehome::New(*localized, content->pages(), files);
  handlesearch::New(*localized, content->searches(), content->pages());
  localized->handle("/", files);
  http::Handler next = [content, localized](http::ResponseWriter& w, const http::Request& r) {
    localized->serve(w, r);
  };
  return translate::New()->Middleware(std::move(next));
}

http::Handler Server::RegisterRoutes() const {
  const std::shared_ptr<const Content> content = Content::Load();
  auto mux = std::make_shared<http::ServeMux>();
  registerStatic(*mux, content->assets());
  registerAliases(*mux, content->aliases());
  handlehome::NewOutside(*mux, content->pages());
  mux->handle("/", registerOther(content));
  http::Handler root = templer::Middleware(loggingMiddleware(http::AsHandler(mux)));
#ifdef QUILL_LIVE_RELOAD
  root = liveReload(std::move(root));
#endif
  return root;
}

// Inside the request-path middleware, whose record of the request holds the
// path to log once the request has been answered: the path under the
// language prefix when it had one, else the path as received.
http::Handler Server::loggingMiddleware(http::Handler next) const {
  return [next = std::move(next)](http::ResponseWriter& w, const http::Request& r) {
    auto start = std::chrono::steady_clock::now();
    next(w, r);
    auto took = std::chrono::steady_clock::now() - start;
    const templer::RequestPath* where = templer::Find(r.context());
    logging::Info("request", {logging::String("method", r.method),
                              logging::String("path", where ? where->local : r.url->path),
                              logging::Duration("duration", took)});
  };
}

}  // namespace server
