/*
 * Accepts connections on one worker's listening socket and hands each to the take hook. The event
 * loop calls ready(), which sorts accept errors into those to retry at once, those that pause
 * accepting and those that end it. A pause unwatches the socket and arms a timer, whose resume()
 * calls start() again.
 */
#include "platform/http/server/acceptor.h"

#include <cerrno>

namespace http::detail {

namespace {

std::string format_delay(std::chrono::milliseconds d) {
  // Only whole seconds are shortened: 1000 gives "1s", 640 gives "640ms".
  if (d.count() >= 1000 && d.count() % 1000 == 0) return std::to_string(d.count() / 1000) + "s";
  return std::to_string(d.count()) + "ms";
}

}  // namespace

Acceptor::Acceptor(EventLoop& loop, const Listener& listener, std::size_t index,
                   const std::atomic<bool>& closing, Hooks hooks)
    : loop_(loop),
      listener_(listener),
      index_(index),
      fd_(listener.fd(index)),
      closing_(closing),
      hooks_(std::move(hooks)) {}

base::Error Acceptor::start() {
  if (auto err = loop_.watch_listener(fd_, *this)) return err;
  watching_ = true;
  return {};
}

void Acceptor::stop() {
  // Without this, a pause still pending could run resume() and watch the socket again.
  loop_.timers().cancel(pause_);
  if (watching_) loop_.unwatch(fd_);
  watching_ = false;
}

void Acceptor::ready(std::uint32_t) {
  for (int taken = 0; taken < kBatch && watching_;) {
    const int fd = listener_.accept(index_, peer_);
    if (fd >= 0) {
      ++taken;
      delay_ = std::chrono::milliseconds(0);
      hooks_.take(fd, std::move(peer_));
      continue;
    }
    const int err = errno;
    if (err == EAGAIN) return;  // the stop took it
    if (closing_.load(std::memory_order_relaxed)) {
      stop();  // the listener refuses now
      return;
    }
    // Neither error counts towards kBatch, so the next accept follows at once.
    if (err == ECONNABORTED || err == EINTR) continue;
    if (!TemporaryAcceptError(err)) {
      stop();
      hooks_.failed(base::Error(
          std::error_code(err, std::system_category()),
          "accept tcp " + listener_.text() + ": accept4: " + base::SystemErrorText(err)));
      return;
    }
    pause(err);
    return;
  }
}

// The socket stays ready while the descriptors or the memory are gone, so
// this worker stops watching it for a while rather than spin.
void Acceptor::pause(int err) {
  // Successive failures wait 5, 10, 20 ms and so on up to 640, then 1000; an accepted connection
  // resets this.
  delay_ = delay_.count() == 0 ? std::chrono::milliseconds(5)
                               : std::min(delay_ * 2, std::chrono::milliseconds(1000));
  hooks_.diagnostics("http: Accept error: accept tcp " + listener_.text() + ": accept4: " +
                     base::SystemErrorText(err) + "; retrying in " + format_delay(delay_));
  // Must precede schedule(), since stop() cancels pause_.
  stop();
  loop_.timers().schedule(pause_, Clock::now() + delay_);
}

void Acceptor::resume(void* self) {
  auto* a = static_cast<Acceptor*>(self);
  if (a->closing_.load(std::memory_order_relaxed)) return;
  // If watching fails, tries again after the same delay, not doubled.
  if (a->start()) a->loop_.timers().schedule(a->pause_, Clock::now() + a->delay_);
}

}  // namespace http::detail
