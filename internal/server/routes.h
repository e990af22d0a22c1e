#pragma once

#include <memory>

#include "internal/server/content.h"
#include "platform/http/handler.h"

// The route table: Server::RegisterRoutes and Server::loggingMiddleware
// (declared with the server in server.h) and the language-prefixed part of
// the site.
namespace server {

// The language-prefix middleware around the localized multiplexer: the
// page routes over `content`'s pages and a file server over its assets,
// which the routes keep alive.
http::Handler registerOther(std::shared_ptr<const Content> content);

}  // namespace server
