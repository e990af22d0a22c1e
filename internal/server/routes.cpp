#include "internal/server/routes.h"

#include <chrono>
#include <memory>

#include "internal/components/page/controller.h"
#include "internal/components/page/site.h"
#include "internal/components/translate/resource.h"
#include "internal/handlers/handlehome/resource.h"
#include "internal/server/server.h"
#include "internal/server/static.h"
#include "internal/templer/middleware.h"
#include "platform/http/mux.h"
#include "platform/log/log.h"
#include "web/resource.h"

namespace server {

// The language-prefixed part of the site: the page routes and a file server
// over the assets, behind the language-prefix middleware. The pages are
// those of the site compiled in, or else the sample's.
http::Handler registerOther() {
  auto localized = std::make_shared<http::ServeMux>();
  if (const page::Site* site = page::CompiledSite())
    handlehome::New(*localized, *site);
  else
    handlehome::New(*localized, page::Service{});
  localized->handle("/", assetServer(web::GetStaticFS()));
  return translate::New()->Middleware(http::AsHandler(localized));
}

http::Handler Server::RegisterRoutes() const {
  auto mux = std::make_shared<http::ServeMux>();
  registerStatic(*mux);
  mux->handle("/", registerOther());
  return loggingMiddleware(templer::Middleware(http::AsHandler(mux)));
}

http::Handler Server::loggingMiddleware(http::Handler next) const {
  return [next = std::move(next)](http::ResponseWriter& w, const http::Request& r) {
    auto start = std::chrono::steady_clock::now();
    next(w, r);
    auto took = std::chrono::steady_clock::now() - start;
    // The path is read now: the language prefix has been cut from the
    // shared URL record by then.
    logging::Info("request",
                  {logging::String("method", r.method), logging::String("path", r.url->path),
                   logging::Duration("duration", took)});
  };
}

}  // namespace server
