/*
 * Runs the site's server with SIGTERM and SIGINT as its stop signals, and once serving returns,
 * tells a requested stop from a failure by whether a stop report exists.
 */
#include <csignal>
#include <cstdlib>

#include "internal/server/server.h"
#include "platform/log/log.h"

int main() {
  auto srv = server::NewServer();
  srv->stop_signals = {SIGTERM, SIGINT};
  logging::SetLevel(logging::Level::Debug);
  logging::Info("Server started", {logging::String("addr", srv->addr)});
  base::Error err = srv->listen_and_serve();
  if (auto stop = srv->stop_report()) {
    logging::Info("Server stopped",
                  {logging::Int("drained", static_cast<std::int64_t>(stop->drained)),
                   logging::Int("cut", static_cast<std::int64_t>(stop->cut))});
    return 0;
  }
  logging::Error("Server failed to start", {logging::Err("error", err)});
  // Ends with status 1 at once, running no static destructors or atexit handlers.
  std::_Exit(1);
}
