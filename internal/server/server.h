#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/http/handler.h"
#include "platform/http/server/server.h"

namespace server {

// The site's server: only a port, from which the listen address is formed.
// RegisterRoutes and loggingMiddleware read nothing from it.
struct Server {
  std::int64_t port = 0;

  // The root handler: request logging, then the request-path value, then the
  // asset routes and, for everything else, the language-prefixed site.
  http::Handler RegisterRoutes() const;
  // Writes one "request" line after each request has been answered.
  http::Handler loggingMiddleware(http::Handler next) const;
};

// The HTTP server, configured and not yet listening: port from PORT, the
// root handler, read/write/idle time-outs of 10 s, 30 s and 60 s, and 10 s
// for the answers in progress when it stops.
std::unique_ptr<http::Server> NewServer();

// The port a PORT value asks for: a base-10 integer with an optional sign
// (leading zeros allowed, nothing else), clamped to the 64-bit range; 8080
// when the value is unset, empty, malformed or 0.
std::int64_t selectPort(std::string_view value);

}  // namespace server
