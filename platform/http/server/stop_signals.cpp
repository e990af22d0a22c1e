/*
 * Turns signals into calls on an event loop's thread. The handler sets the signal's bit in a
 * process-wide mask and writes to an eventfd; the loop then calls ready(), which empties both and
 * passes each signal to the callback. watch() installs the handlers and restore() undoes them, on
 * failure as on destruction.
 */
#include "platform/http/server/stop_signals.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>

namespace http::detail {

namespace {

// What the handler may touch: a descriptor and a bit per signal.
std::atomic<int> wake_fd{-1};
std::atomic<std::uint64_t> pending{0};

void on_signal(int sig) {
  const int saved = errno;
  // The bit goes in before the write, so the loop that the write wakes finds it. Signal 15 sets
  // bit 15.
  pending.fetch_or(std::uint64_t{1} << sig);
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t r = ::write(wake_fd.load(), &one, sizeof one);
  errno = saved;
}

}  // namespace

StopSignals::~StopSignals() {
  restore();
}

void StopSignals::restore() {
  for (auto& [sig, action] : old_) ::sigaction(sig, &action, nullptr);
  old_.clear();
  if (fd_ >= 0) {
    wake_fd.store(-1);
    ::close(fd_);
    fd_ = -1;
  }
}

base::Error StopSignals::watch(const std::vector<int>& signals, EventLoop& loop,
                               std::function<void(int)> on) {
  auto fail = [&](int sig, int e) {
    restore();
    return base::Error(std::error_code(e, std::system_category()),
                       "http: signal " + std::to_string(sig) + ": " + base::SystemErrorText(e));
  };
  on_ = std::move(on);
  fd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (fd_ < 0) return fail(signals.empty() ? 0 : signals.front(), errno);
  wake_fd.store(fd_);
  pending.store(0);
  if (auto err = loop.watch(fd_, *this)) {
    restore();
    return err;
  }
  for (int sig : signals) {
    // A signal is a bit of a 64-bit mask, so 1 to 63 fit.
    if (sig <= 0 || sig >= 64) return fail(sig, EINVAL);
    struct sigaction action {
    }, old{};
    action.sa_handler = on_signal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    if (::sigaction(sig, &action, &old) != 0) return fail(sig, errno);
    // Kept only once the handler is in place, so restore() touches no signal that was left alone.
    old_.emplace_back(sig, old);
  }
  return {};
}

void StopSignals::ready(std::uint32_t) {
  std::uint64_t count;
  // Emptied before the mask is taken: a signal that lands after the exchange writes again and
  // wakes the loop anew. The other way round, this read could swallow its wake-up and leave its
  // bit waiting.
  while (::read(fd_, &count, sizeof count) > 0) {
  }
  std::uint64_t got = pending.exchange(0);
  for (int sig = 1; sig < 64; ++sig)
    if (got & (std::uint64_t{1} << sig)) on_(sig);
}

}  // namespace http::detail
