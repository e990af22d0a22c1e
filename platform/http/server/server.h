#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/error.h"
#include "platform/http/handler.h"
#include "platform/http/server/head_budget.h"

namespace http {

// An HTTP/1.0 and HTTP/1.1 server over plain TCP.
//
// Workers, one thread per CPU the process may run on, each run an event loop
// of their own over epoll, accept from a listening socket of their own (all
// on the one port, which the kernel's SO_REUSEPORT group spreads new
// connections over) and serve the connections they accept. A connection stays on its worker: its
// requests, pipelined ones included, are read and answered one after another,
// while the handler itself runs as an ordinary function.
class Server {
 public:
  Server();
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  std::string addr;  // ":8080" (every local address) or "host:port"
  Handler handler;
  std::chrono::nanoseconds read_timeout{0};   // one whole request; 0: none
  std::chrono::nanoseconds write_timeout{0};  // end of the request's headers to end of the answer
  std::chrono::nanoseconds idle_timeout{0};   // between requests on a kept-alive connection
  std::size_t max_header_bytes = 1 << 20;
  // What request heads still being read may hold, shared with every server
  // given the same budget. Null: the process's (HeadBudget::Process()).
  HeadBudget* head_budget = nullptr;
  unsigned threads = 0;  // 0: one per CPU in the process's affinity mask
  // How long a stop by shutdown() lets the answers in progress run.
  std::chrono::nanoseconds drain_timeout{std::chrono::seconds(10)};
  // Signals that call shutdown() while serve() runs, such as SIGTERM. A
  // second one during the stop ends the process at once, as the signal does
  // by default.
  std::vector<int> stop_signals;
  // Where the server writes its own diagnostics (accept errors, a handler
  // that threw). Unset: standard error.
  std::function<void(std::string_view)> diagnostics;

  // Listens on addr and serves until serving fails; returns why.
  base::Error listen_and_serve();

  // The same in two steps, so a caller can learn the port first (addr ":0").
  base::Error listen();
  int port() const;
  base::Error serve();
  // Stops serving from any thread: serve() returns "http: Server closed".
  // The connections are cut.
  void close();
  // The same, gracefully: the listening sockets stop taking connections
  // (this call waits for that, some tens of milliseconds), what their queues
  // hold is taken in and they close; connections waiting for a request
  // close, and the others close after the answer they are making, which
  // says "Connection: close" when it has not begun. serve() returns once all
  // have closed, or at drain_timeout with the rest cut.
  void shutdown();

  // What the last shutdown() came to, once serve() has returned after it.
  struct StopReport {
    std::size_t drained = 0;  // connections that finished an answer during the stop
    std::size_t cut = 0;      // connections whose answer was still going at the deadline
  };
  std::optional<StopReport> stop_report() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace http
