#pragma once

#include "platform/http/handler.h"

// The route table: Server::RegisterRoutes and Server::loggingMiddleware
// (declared with the server in server.h) and the language-prefixed part of
// the site.
namespace server {

// The language-prefix middleware around the localized multiplexer.
http::Handler registerOther();

}  // namespace server
