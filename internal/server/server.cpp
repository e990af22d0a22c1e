/*
 * Turns the PORT variable into a listen address and assembles the HTTP server around the root
 * handler.
 */
#include "internal/server/server.h"

#include <chrono>
#include <cstdlib>
#include <limits>
#include <string>

#include "platform/log/log.h"

namespace server {

using namespace std::chrono_literals;

std::int64_t selectPort(std::string_view v) {
  bool negative = false;
  if (!v.empty() && (v.front() == '+' || v.front() == '-')) {
    negative = v.front() == '-';
    v.remove_prefix(1);
  }
  if (v.empty()) return 8080;
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  std::int64_t n = 0;  // accumulated negatively, so the minimum fits
  bool clamped = false;
  for (char c : v) {
    if (c < '0' || c > '9') return 8080;
    int d = c - '0';
    // Later characters are still checked, so an over-long number ending in a letter gives 8080,
    // not the limit.
    if (clamped) continue;
    // True when n * 10 - d would fall below kMin: at n = -922337203685477580 a digit 8 gives kMin
    // exactly, while 9 clamps.
    if (n < (kMin + d) / 10) {
      clamped = true;
      continue;
    }
    n = n * 10 - d;
  }
  // The positive range is one shorter, so negating kMin would overflow; it becomes kMax instead.
  std::int64_t port;
  if (clamped)
    port = negative ? kMin : kMax;
  else if (negative)
    port = n;
  else
    port = n == kMin ? kMax : -n;
  return port == 0 ? 8080 : port;
}

std::unique_ptr<http::Server> NewServer() {
  const char* env = std::getenv("PORT");
  Server s{selectPort(env ? env : "")};
  auto srv = std::make_unique<http::Server>();
  srv->addr = ":" + std::to_string(s.port);
  srv->handler = s.RegisterRoutes();
  srv->read_timeout = 10s;
  srv->write_timeout = 30s;
  srv->idle_timeout = 60s;
  srv->drain_timeout = 10s;
  srv->diagnostics = [](std::string_view line) { logging::Diagnostic(line); };
  return srv;
}

}  // namespace server
