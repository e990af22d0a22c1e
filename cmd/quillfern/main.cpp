#include <cstdlib>

#include "internal/server/server.h"
#include "platform/log/log.h"

int main() {
  auto srv = server::NewServer();
  logging::SetLevel(logging::Level::Debug);
  logging::Info("Server started", {logging::String("addr", srv->addr)});
  base::Error err = srv->listen_and_serve();
  logging::Error("Server failed to start", {logging::Err("error", err)});
  std::_Exit(1);
}
