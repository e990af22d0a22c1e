#include "platform/http/server/socket.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace http::detail {

namespace {

enum class Pushed { All, Full, Failed };

// The one send loop, as often as the socket takes bytes: a gathered write of
// the queue's pieces, and sendfile(2) for bytes that have an in-memory file.
// The bytes before such a file go with MSG_MORE, so that the kernel holds
// them until the file's bytes join them: a head and its file leave in one
// segment, where the wire allows; all of them go with MSG_MORE when `hold`
// asks for it.
Pushed push(int fd, OutputQueue& out, int hold = 0) {
  while (!out.empty()) {
    int file;
    std::int64_t offset;
    std::size_t len;
    ssize_t n;
    if (out.file_front(file, offset, len)) {
      off_t at = offset;
      n = ::sendfile(fd, file, &at, len);
      if (n == 0) return Pushed::Failed;  // the file ended early: cannot happen to a sealed one
    } else {
      iovec iov[64];
      bool file_next = false;
      msghdr msg{};
      msg.msg_iov = iov;
      msg.msg_iovlen = static_cast<std::size_t>(out.gather_to_file(iov, 64, file_next));
      n = ::sendmsg(fd, &msg, MSG_NOSIGNAL | MSG_DONTWAIT | (file_next ? MSG_MORE : hold));
    }
    if (n >= 0) {
      out.consume(static_cast<std::size_t>(n));
      continue;
    }
    if (errno == EINTR) continue;
    return errno == EAGAIN ? Pushed::Full : Pushed::Failed;
  }
  return Pushed::All;
}

}  // namespace

void BlockSigpipe() {
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
}

void Socket::ready(std::uint32_t events) {
  // A hang-up or an error is for the next read or send to find.
  if (events & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR)) readable_ = true;
  if (events & (EPOLLOUT | EPOLLHUP | EPOLLERR)) writable_ = true;
}

Socket::Got Socket::read(ReadBuffer& in, std::size_t& n) {
  if (!readable_) return Got::Again;
  const bool lent = !in.held();
  in.acquire();
  const std::span<char> room = in.space();
  while (true) {
    const ssize_t got = ::recv(fd_, room.data(), room.size(), 0);
    if (got > 0) {
      n = static_cast<std::size_t>(got);
      in.commit(n);
      readable_ = n == room.size();
      return Got::Bytes;
    }
    if (got < 0 && errno == EINTR) continue;
    // A buffer taken for bytes that were not there after all goes back.
    if (lent) in.release();
    readable_ = false;
    return got < 0 && errno == EAGAIN ? Got::Again : Got::End;
  }
}

Socket::Sent Socket::send(OutputQueue& out, bool last) {
  if (out.empty()) return Sent::All;
  if (!writable_) return Sent::Full;
  switch (push(fd_, out, last ? MSG_MORE : 0)) {
    case Pushed::All:
      return Sent::All;
    case Pushed::Full:
      writable_ = false;
      return Sent::Full;
    case Pushed::Failed:
      break;
  }
  return Sent::Failed;
}

base::Error Socket::send_now(OutputQueue& out) {
  if (push(fd_, out) == Pushed::Failed)
    return base::Error(std::error_code(errno, std::system_category()));
  return {};  // what the socket did not take goes out later
}

bool Socket::send_blocking(OutputQueue& out, std::chrono::milliseconds wait) {
  while (true) {
    const Pushed p = push(fd_, out);
    if (p != Pushed::Full) return p == Pushed::All;
    // A signal that lands on this thread, the stop's own among them, only
    // interrupts the wait.
    const auto give_up = Clock::now() + wait;
    int r;
    do {
      auto left = std::chrono::ceil<std::chrono::milliseconds>(give_up - Clock::now());
      pollfd p{fd_, POLLOUT, 0};
      r = ::poll(&p, 1, static_cast<int>(std::max<long long>(left.count(), 0)));
    } while (r < 0 && errno == EINTR);
    if (r <= 0) return false;
  }
}

base::Error Socket::read_blocking(std::span<char> buf, Clock::time_point deadline, std::size_t& n) {
  n = 0;
  while (true) {
    int timeout = -1;
    if (deadline != Clock::time_point::max()) {
      auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) return base::Error::Text("i/o timeout");
      timeout = static_cast<int>(std::min<long long>(left.count(), 1 << 30));
    }
    pollfd p{fd_, POLLIN, 0};
    int r = ::poll(&p, 1, timeout);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return base::Error::Text("i/o timeout");
    ssize_t got = ::recv(fd_, buf.data(), buf.size(), 0);
    if (got >= 0) {
      n = static_cast<std::size_t>(got);
      return {};
    }
    if (errno != EAGAIN && errno != EINTR)
      return base::Error(std::error_code(errno, std::system_category()));
  }
}

bool Socket::peer_gone() const {
  pollfd p{fd_, POLLIN | POLLRDHUP, 0};
  if (::poll(&p, 1, 0) <= 0) return false;
  return (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

bool Socket::has_input() const {
  char c;
  return ::recv(fd_, &c, 1, MSG_PEEK | MSG_DONTWAIT) > 0;
}

void Socket::shutdown_send() {
  ::shutdown(fd_, SHUT_WR);
}

void Socket::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

}  // namespace http::detail
