#pragma once

#include <csignal>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/base/error.h"
#include "platform/http/server/event_loop.h"

namespace http::detail {

// Signals that stop the server, such as SIGTERM, told on a loop's thread
// rather than in the signal handler. One server of a process watches them
// at a time; the old actions come back when it ends.
class StopSignals final : private EventLoop::Watcher {
 public:
  StopSignals() = default;
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // From now on each of `signals` calls `on(signal)` on `loop`'s thread.
  base::Error watch(const std::vector<int>& signals, EventLoop& loop, std::function<void(int)> on);

 private:
  void ready(std::uint32_t events) override;
  void restore();

  int fd_ = -1;  // an eventfd the handler writes to
  std::vector<std::pair<int, struct sigaction>> old_;
  std::function<void(int)> on_;
};

}  // namespace http::detail
