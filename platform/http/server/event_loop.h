#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "platform/base/error.h"
#include "platform/http/server/timers.h"

namespace http::detail {

// One thread's loop over epoll: the readiness of its descriptors, its timers,
// and work posted from other threads. It knows nothing of HTTP.
//
// A descriptor is registered once for its whole life, edge-triggered for
// reading and writing as nginx does, so no wait re-arms it: the watcher keeps
// what it was told until a read or a send finds the socket empty or full.
// Closing the descriptor takes it out of the set.
class EventLoop {
 public:
  // What the loop tells of a descriptor's readiness.
  class Watcher {
   public:
    // `events`: EPOLLIN, EPOLLOUT, EPOLLRDHUP, EPOLLHUP, EPOLLERR as they came.
    virtual void ready(std::uint32_t events) = 0;

   protected:
    ~Watcher() = default;
  };

  EventLoop() = default;
  ~EventLoop();
  EventLoop(const EventLoop&) = delete;
  EventLoop& operator=(const EventLoop&) = delete;

  // Makes the loop's own descriptors; an error when there are none to have.
  base::Error open();

  // Registers `fd` edge-triggered for input and output.
  base::Error watch(int fd, Watcher& w);
  // Registers `fd` level-triggered for input: a listening socket, reported
  // at every turn while connections wait in its queue.
  base::Error watch_listener(int fd, Watcher& w);
  void unwatch(int fd);

  Timers& timers() { return timers_; }

  // Runs turns until quit(): waits, tells the watchers, fires the timers due,
  // runs what was posted, then `after_turn` before it waits again.
  void run(const std::function<void()>& after_turn);
  // From the loop's thread: run() returns after this turn.
  void quit() { quit_ = true; }
  // From any thread, once open: `task` runs on the loop's thread in a coming
  // turn. Not for the request path: it takes a lock.
  void post(std::function<void()> task);

 private:
  struct Wake final : Watcher {
    explicit Wake(EventLoop& l) : loop(l) {}
    void ready(std::uint32_t events) override;
    EventLoop& loop;
  };
  void run_posted();

  int epoll_ = -1;
  int wake_fd_ = -1;  // an eventfd that post() writes to
  Wake wake_{*this};
  Timers timers_;
  bool quit_ = false;
  std::mutex mu_;
  std::vector<std::function<void()>> posted_;  // guarded by mu_
  std::vector<std::function<void()>> running_;
};

}  // namespace http::detail
