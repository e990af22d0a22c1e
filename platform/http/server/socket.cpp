#include "platform/http/server/socket.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/uio.h>

#include <atomic>
#include <boost/asio/async_result.hpp>
#include <boost/asio/detail/bind_handler.hpp>
#include <boost/asio/detail/fenced_block.hpp>
#include <boost/asio/detail/handler_alloc_helpers.hpp>
#include <boost/asio/detail/handler_work.hpp>
#include <boost/asio/detail/memory.hpp>
#include <boost/asio/detail/reactor.hpp>
#include <boost/asio/detail/reactor_op.hpp>
#include <boost/asio/detail/socket_ops.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/version.hpp>
#include <cerrno>

#include "platform/http/server/empty_reads.h"

namespace http::detail {

namespace asio = boost::asio;
using boost::system::error_code;

// The receive of the event loop: Asio's own tries a read whenever the socket
// may have bytes and counts only the end of the stream as having emptied it,
// so after every answer on a kept-alive connection its next read failed with
// EAGAIN before the loop waited. ReceiveOp also counts a read that got less
// than it had room for, as nginx does: the socket is empty then, and the next
// read waits for the loop to see new bytes, with no system call before.
//
// That needs Asio's internals; every name of them this file uses is here, and
// only this file includes Asio's detail headers. Before moving to another
// Boost (the one pin is in CMakeLists.txt), check that each still does this:
//
// - detail::reactor (epoll_reactor on Linux), found as a service of the
//   worker's io_context. start_op(reactor::read_op, fd, record, op,
//   is_continuation, allow_speculative = true) runs op's perform at once,
//   with no wait, only while no op is queued on fd and the record's
//   try_speculative_[read_op] is set; otherwise it queues op for the next
//   readiness of fd. A perform that returns done_and_exhausted clears that
//   flag (for a descriptor registered with epoll, as a socket is); the loop
//   sets it again when epoll reports fd readable, and then runs the queued
//   op's perform.
// - reactor::per_descriptor_data, the record above: the reactor_data_ of the
//   socket's implementation, which basic_socket keeps in its protected impl_
//   (an io_object_impl: get_implementation()). RecordOf below reaches it.
// - reactive_socket_service_base::base_implementation_type, that impl_'s
//   implementation: its state_ with socket_ops::possible_dup, which assign()
//   sets on every accepted socket and which makes close() ask epoll to drop
//   the descriptor (EPOLL_CTL_DEL) rather than leave that to close(2). An
//   accepted descriptor has no duplicate; Socket clears the flag.
// - detail::reactor_op: built from (error_code, perform, complete); its
//   ec_ and bytes_transferred_ are what complete hands the handler; status
//   not_done (wait and try again), done, done_and_exhausted (done, and the
//   socket is empty).
// - detail::operation, as which complete gets the op back, with the owner
//   null when the loop is destroyed with the op pending.
// - BOOST_ASIO_DEFINE_HANDLER_PTR (handler_alloc_helpers.hpp): the op's
//   memory from the handler's allocator: ptr{h, v, p}, allocate, reset.
// - detail::handler_work(handler, io_executor) and its complete(function,
//   handler): keeps the executor busy while the op is pending and runs the
//   handler there; detail::binder2 (bind_handler.hpp) binds error and size,
//   its handler_ the handler itself; detail::fenced_block(half) orders the
//   op's writes before the handler runs; detail::addressof.
//
// server_keepalive_test's KeptAliveConnectionNeverReadsAnEmptySocket fails when the
// property is lost.
static_assert(BOOST_VERSION / 100 == QUILL_BOOST_PIN,
              "check ReceiveOp against this Boost's reactor (the list above)");

namespace {

using Reactor = asio::detail::reactor;

// The event loop's record of a socket, from basic_socket's protected impl_.
struct RecordOf : TcpSocket {
  static auto& implementation(TcpSocket& s) { return (s.*&RecordOf::impl_).get_implementation(); }
  static Reactor::per_descriptor_data& of(TcpSocket& s) { return implementation(s).reactor_data_; }
};

// Reads that found the socket empty, for the test above.
std::atomic<std::uint64_t> empty_reads{0};

}  // namespace

std::uint64_t EmptyReads() {
  return empty_reads.load(std::memory_order_relaxed);
}

Socket::Socket(TcpSocket socket, const Peer& peer)
    : socket_(std::move(socket)),
      timer_(socket_.get_executor()),
      reactor_(&asio::use_service<Reactor>(
          asio::query(socket_.get_executor(), asio::execution::context))),
      fd_(socket_.native_handle()) {
  // TCP_NODELAY comes from the listening socket (Linux copies it to the
  // accepted one).
  RecordOf::implementation(socket_).state_ &= ~asio::detail::socket_ops::possible_dup;
  error_code ec;
  socket_.native_non_blocking(true, ec);
  auto a = peer.address();
  if (a.is_v6() && a.to_v6().is_v4_mapped())
    a = asio::ip::make_address_v4(asio::ip::v4_mapped, a.to_v6());
  remote_ = a.is_v6() ? "[" + a.to_string() + "]" : a.to_string();
  remote_ += ':' + std::to_string(peer.port());
}

void Socket::expires_at(Clock::time_point t) {
  deadline_ = t;
  // A later deadline is picked up when the armed timer fires; only an
  // earlier one needs the timer moved.
  if (t < armed_for_) arm(t);
}

void Socket::arm(Clock::time_point t) {
  armed_for_ = t;
  timer_.expires_at(t);
  std::uint64_t gen = ++timer_gen_;
  timer_.async_wait([this, owner = owner_.lock(), gen](const error_code& ec) {
    if (ec || gen != timer_gen_ || closed_) return;
    armed_for_ = Clock::time_point::max();
    if (Clock::now() >= deadline_) {
      error_code ignored;
      socket_.cancel(ignored);
    } else if (deadline_ != Clock::time_point::max()) {
      arm(deadline_);
    }
  });
}

template <class Handler, class IoExecutor>
class ReceiveOp : public asio::detail::reactor_op {
 public:
  BOOST_ASIO_DEFINE_HANDLER_PTR(ReceiveOp);

  ReceiveOp(Socket& socket, ReadBuffer& in, Handler& handler, const IoExecutor& io_ex)
      : reactor_op(error_code(), &ReceiveOp::do_perform, &ReceiveOp::do_complete),
        socket_(socket),
        in_(in),
        handler_(std::move(handler)),
        work_(handler_, io_ex) {}

  // Runs where the loop may read: at the start, unless the last read emptied
  // the socket, and whenever the loop sees it readable.
  static status do_perform(reactor_op* base) {
    auto* o = static_cast<ReceiveOp*>(base);
    std::size_t got = 0;
    switch (o->socket_.read_once(o->in_, got)) {
      case Socket::Got::Again:
        return not_done;
      case Socket::Got::Bytes:
        o->bytes_transferred_ = got;
        return o->socket_.drained_ ? done_and_exhausted : done;
      case Socket::Got::End:
        return done;  // the end of the stream, or a failure: 0 bytes
    }
    return done;
  }

  // As Asio's own operations complete.
  static void do_complete(void* owner, asio::detail::operation* base, const error_code&,
                          std::size_t) {
    auto* o = static_cast<ReceiveOp*>(base);
    ptr p = {asio::detail::addressof(o->handler_), o, o};
    asio::detail::handler_work<Handler, IoExecutor> w(std::move(o->work_));
    asio::detail::binder2<Handler, error_code, std::size_t> handler(o->handler_, o->ec_,
                                                                    o->bytes_transferred_);
    p.h = asio::detail::addressof(handler.handler_);
    p.reset();
    if (owner) {
      asio::detail::fenced_block b(asio::detail::fenced_block::half);
      w.complete(handler, handler.handler_);
    }
  }

 private:
  Socket& socket_;
  ReadBuffer& in_;
  Handler handler_;
  asio::detail::handler_work<Handler, IoExecutor> work_;
};

Socket::Got Socket::read_once(ReadBuffer& in, std::size_t& n) {
  const bool lent = !in.held();
  in.acquire();
  const std::span<char> room = in.space();
  while (true) {
    const ssize_t got = ::recv(fd_, room.data(), room.size(), 0);
    if (got > 0) {
      n = static_cast<std::size_t>(got);
      in.commit(n);
      drained_ = n < room.size();
      return Got::Bytes;
    }
    if (got < 0 && errno == EINTR) continue;
    // A buffer taken for bytes that were not there after all goes back.
    if (lent) in.release();
    drained_ = true;
    if (got < 0 && errno == EAGAIN) {
      empty_reads.fetch_add(1, std::memory_order_relaxed);
      return Got::Again;
    }
    return Got::End;
  }
}

std::optional<std::size_t> Socket::read_now(ReadBuffer& in) {
  if (drained_) return std::nullopt;
  std::size_t n = 0;
  Got g = read_once(in, n);
  if (g == Got::Again) return std::nullopt;
  return g == Got::Bytes ? n : 0;
}

Task<std::size_t> Socket::receive(ReadBuffer& in) {
  auto initiate = [this, &in](auto handler) {
    using Op = ReceiveOp<decltype(handler), TcpSocket::executor_type>;
    typename Op::ptr p = {asio::detail::addressof(handler), Op::ptr::allocate(handler), nullptr};
    p.p = new (p.v) Op(*this, in, handler, socket_.get_executor());
    static_cast<Reactor*>(reactor_)->start_op(Reactor::read_op, fd_, RecordOf::of(socket_), p.p,
                                              false, true);
    p.v = p.p = nullptr;
  };
  // A failed or cancelled receive completes with 0 bytes; its error code is
  // not needed beyond that.
  auto token = asio::redirect_error(use_task, receive_error_);
  return asio::async_initiate<decltype(token), void(error_code, std::size_t)>(initiate, token);
}

// The one send loop, as often as the socket takes bytes: a gathered write of
// the queue's pieces, and sendfile(2) for bytes that have an in-memory file.
// The bytes before such a file go with MSG_MORE, so that the kernel holds
// them until the file's bytes join them: a head and its file leave in one
// segment, where the wire allows. sendfile has no MSG_NOSIGNAL: the threads
// that send block SIGPIPE instead (BlockSigpipe).
void BlockSigpipe() {
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
}

Socket::Sent Socket::send_ready(OutputQueue& out) {
  while (!out.empty()) {
    int file;
    std::int64_t offset;
    std::size_t len;
    ssize_t n;
    if (out.file_front(file, offset, len)) {
      off_t at = offset;
      n = ::sendfile(fd_, file, &at, len);
      if (n == 0) return Sent::Failed;  // the file ended early: cannot happen to a sealed one
    } else {
      iovec iov[64];
      bool file_next = false;
      msghdr msg{};
      msg.msg_iov = iov;
      msg.msg_iovlen = static_cast<std::size_t>(out.gather_to_file(iov, 64, file_next));
      n = ::sendmsg(fd_, &msg, MSG_NOSIGNAL | MSG_DONTWAIT | (file_next ? MSG_MORE : 0));
    }
    if (n >= 0) {
      out.consume(static_cast<std::size_t>(n));
      continue;
    }
    if (errno == EINTR) continue;
    return errno == EAGAIN ? Sent::Full : Sent::Failed;
  }
  return Sent::All;
}

Task<bool> Socket::send_all(OutputQueue& out, bool full) {
  while (true) {
    Sent s = full ? Sent::Full : send_ready(out);
    full = false;
    if (s != Sent::Full) co_return s == Sent::All;
    error_code ec;
    co_await socket_.async_wait(asio::socket_base::wait_write, asio::redirect_error(use_task, ec));
    if (ec) co_return false;
  }
}

base::Error Socket::send_now(OutputQueue& out) {
  if (send_ready(out) == Sent::Failed)
    return base::Error(std::error_code(errno, std::system_category()));
  return {};  // what the socket did not take goes out later
}

bool Socket::send_blocking(OutputQueue& out, std::chrono::milliseconds wait) {
  while (true) {
    Sent s = send_ready(out);
    if (s != Sent::Full) return s == Sent::All;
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

void Socket::cancel() {
  error_code ignored;
  socket_.cancel(ignored);
}

void Socket::shutdown_send() {
  ::shutdown(fd_, SHUT_WR);
}

void Socket::close() {
  closed_ = true;
  error_code ec;
  timer_.cancel();
  socket_.close(ec);
}

}  // namespace http::detail
