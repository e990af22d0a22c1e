#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/base/error.h"
#include "platform/http/server/event_loop.h"
#include "platform/http/server/listener.h"
#include "platform/http/server/timers.h"

namespace http::detail {

// A worker's own listening socket, one of the listener's group: the worker's
// loop watches it, and the worker accepts its connections and serves them
// itself. No connection crosses threads, and no two workers meet on one
// accept queue.
class Acceptor final : private EventLoop::Watcher {
 public:
  struct Hooks {
    // Serves a connection just accepted, on this worker's thread.
    std::function<void(int fd, std::string peer)> take;
    // Accept errors that pass, with the pause before the next try.
    std::function<void(std::string_view)> diagnostics;
    // An accept error that ends serving.
    std::function<void(base::Error)> failed;
  };

  // `closing`: set once the server stops, after which errors are the
  // listener's refusal, not failures.
  // `index`: the worker's socket among the listener's.
  Acceptor(EventLoop& loop, const Listener& listener, std::size_t index,
           const std::atomic<bool>& closing, Hooks hooks);

  base::Error start();
  // No more connections: the worker's loop stops watching its socket.
  void stop();

 private:
  // One connection per report, as nginx takes by default: the socket is
  // level-triggered, so one with more pending is reported again at the next
  // turn, while an accept that would find none is never tried.
  static constexpr int kBatch = 1;

  void ready(std::uint32_t events) override;
  void pause(int err);
  static void resume(void* self);

  EventLoop& loop_;
  const Listener& listener_;
  const std::size_t index_;
  const int fd_;
  const std::atomic<bool>& closing_;
  Hooks hooks_;
  bool watching_ = false;
  std::chrono::milliseconds delay_{0};
  Timer pause_{&Acceptor::resume, this};
  std::string peer_;
};

}  // namespace http::detail
