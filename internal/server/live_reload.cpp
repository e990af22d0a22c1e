/*
 * Wraps a handler so that one path returns a text fixed when liveReload was called, the same for
 * as long as the handler lives.
 */
#include "internal/server/live_reload.h"

#include <chrono>
#include <string>

#include "web/layouts/live_reload.h"

namespace server {

// The start in nanoseconds is another for every server that dev.sh starts.
http::Handler liveReload(http::Handler next) {
  const std::string started = std::to_string(std::chrono::system_clock::now().time_since_epoch() /
                                             std::chrono::nanoseconds(1));
  return [next = std::move(next), started](http::ResponseWriter& w, const http::Request& r) {
    // A request without a parsed URL has no path to compare and goes to next.
    if (!r.url || r.url->path != layouts::kLiveReloadPath) return next(w, r);
    w.header().set("Content-Type", "text/plain; charset=utf-8");
    w.header().set("Cache-Control", "no-store");
    w.header().set("Content-Length", std::to_string(started.size()));
    (void)w.write(started);
  };
}

}  // namespace server
