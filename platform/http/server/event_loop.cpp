/*
 * Runs watchers, timers and posted tasks on the one thread inside run(). Each registration stores
 * its watcher's pointer in epoll, so an event leads straight to the object to call. post() reaches
 * that thread through an eventfd watched like a socket: its write wakes epoll_wait, and the Wake
 * watcher then runs the queue.
 */
#include "platform/http/server/event_loop.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace http::detail {

namespace {

base::Error system_error(const char* call) {
  // Saved first, since building the message may change errno.
  const int e = errno;
  return base::Error(std::error_code(e, std::system_category()),
                     std::string("http: ") + call + ": " + base::SystemErrorText(e));
}

// Events a turn takes from epoll at most; more wait for the next turn.
constexpr int kBatch = 256;

}  // namespace

EventLoop::~EventLoop() {
  if (wake_fd_ >= 0) ::close(wake_fd_);
  if (epoll_ >= 0) ::close(epoll_);
}

base::Error EventLoop::open() {
  epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
  if (epoll_ < 0) return system_error("epoll_create1");
  wake_fd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (wake_fd_ < 0) return system_error("eventfd");
  return watch(wake_fd_, wake_);
}

base::Error EventLoop::watch(int fd, Watcher& w) {
  epoll_event ev{};
  ev.events = EPOLLIN | EPOLLOUT | EPOLLRDHUP | EPOLLET;
  ev.data.ptr = &w;
  if (::epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &ev) != 0) return system_error("epoll_ctl");
  return {};
}

base::Error EventLoop::watch_listener(int fd, Watcher& w) {
  epoll_event ev{};
  ev.events = EPOLLIN;
  ev.data.ptr = &w;
  if (::epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &ev) != 0) return system_error("epoll_ctl");
  return {};
}

void EventLoop::unwatch(int fd) {
  ::epoll_ctl(epoll_, EPOLL_CTL_DEL, fd, nullptr);
}

void EventLoop::run(const std::function<void()>& after_turn) {
  epoll_event events[kBatch];
  // A quit() made before run() is therefore lost.
  quit_ = false;
  while (!quit_) {
    const int timeout = timers_.wait_ms(Clock::now());
    int n = ::epoll_wait(epoll_, events, kBatch, timeout);
    if (n < 0) n = 0;  // EINTR; the set itself cannot fail once made
    // A watcher must outlive the batch it is unwatched in, as later entries may still point to it.
    for (int i = 0; i < n; ++i) static_cast<Watcher*>(events[i].data.ptr)->ready(events[i].events);
    if (!timers_.empty()) timers_.fire_due(Clock::now());
    after_turn();
  }
}

void EventLoop::post(std::function<void()> task) {
  {
    std::lock_guard lock(mu_);
    posted_.push_back(std::move(task));
  }
  // Fails only when the counter is full, which wakes the loop all the same.
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t r = ::write(wake_fd_, &one, sizeof one);
}

void EventLoop::Wake::ready(std::uint32_t) {
  std::uint64_t count;
  // Emptied before the queue is taken, so a post() that misses the swap below signals again.
  while (::read(loop.wake_fd_, &count, sizeof count) > 0) {
  }
  loop.run_posted();
}

void EventLoop::run_posted() {
  {
    std::lock_guard lock(mu_);
    // Tasks run without the lock, so one may call post() itself; what it adds waits for a later
    // turn.
    running_.swap(posted_);
  }
  for (auto& task : running_) task();
  running_.clear();
}

}  // namespace http::detail
