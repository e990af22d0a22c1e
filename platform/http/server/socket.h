#pragma once

// A connection's socket. Internal to the server sources: this header brings
// in Asio.

#include <boost/asio/awaitable.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "platform/base/error.h"
#include "platform/http/server/read_buffer.h"
#include "platform/http/wire/output_queue.h"

namespace http::detail {

using Clock = std::chrono::steady_clock;

// The worker's executor by its own type, not the type-erased default: a
// connection's coroutines, socket and timer each hold one, and every idle
// connection pays for their size.
using Executor = boost::asio::io_context::executor_type;
template <class T>
using Task = boost::asio::awaitable<T, Executor>;
inline constexpr boost::asio::use_awaitable_t<Executor> use_task;
using TcpSocket = boost::asio::ip::tcp::socket::rebind_executor<Executor>::other;
using Peer = boost::asio::ip::tcp::endpoint;

template <class Handler, class IoExecutor>
class ReceiveOp;

// For the threads that send on sockets (the workers, the flush watch):
// sendfile(2) has no MSG_NOSIGNAL, and a peer that has gone must not end the
// process. The signal stays pending on the thread, which never unblocks it.
void BlockSigpipe();

// Writes are plain system calls on the non-blocking socket, tried at once;
// the event loop is asked only to wait until the socket takes more. A read
// runs where the event loop learns that the socket has bytes, as a part of
// its own readiness handling, and a read that empties the socket tells the
// loop so: the next read then waits for new bytes without trying first. A
// deadline ends the waits of the event loop; the blocking calls, made from a
// running handler, take their own.
class Socket {
 public:
  // `peer`: the address accept(2) gave.
  Socket(TcpSocket socket, const Peer& peer);

  // The peer's address as "1.2.3.4:5" or "[::1]:5".
  const std::string& remote() const { return remote_; }

  // The timer that enforces the deadline keeps `owner`, which holds this
  // socket, alive while it is pending.
  void set_owner(std::weak_ptr<void> owner) { owner_ = std::move(owner); }
  // Waits of the event loop still pending at `t` end as failures.
  void expires_at(Clock::time_point t);

  // Reads what the socket has into `in`, waiting for it if need be: the
  // number of bytes; 0 at the end of the stream, on failure, or when the
  // deadline passed. A buffer that `in` does not hold is taken only once
  // the bytes are there, so that a connection waiting for its next request
  // holds none. Not a coroutine: it adds no frame to its caller's.
  Task<std::size_t> receive(ReadBuffer& in);
  // The same at once, when the last read filled its room and so likely left
  // more behind: then the number of bytes (0 at the end or on failure);
  // nothing when the socket has none now and receive() must wait. A long
  // head or body is read this way without an operation of the event loop
  // for each piece.
  std::optional<std::size_t> read_now(ReadBuffer& in);
  // Sends the whole queue, waiting while the socket is full; `full`: a send
  // just now left bytes behind, so it waits first.
  Task<bool> send_all(OutputQueue& out, bool full = false);

  // Sends what the socket takes now; the rest stays queued.
  base::Error send_now(OutputQueue& out);
  // Sends the whole queue, blocking the worker for up to `wait` each time the
  // socket is full.
  bool send_blocking(OutputQueue& out, std::chrono::milliseconds wait);
  // Reads what the socket has into buf, blocking the worker until it has some
  // or `deadline` passes; n is 0 at the end of the stream.
  base::Error read_blocking(std::span<char> buf, Clock::time_point deadline, std::size_t& n);
  // Whether the peer has closed or reset its end.
  bool peer_gone() const;
  // Whether a byte is waiting to be read.
  bool has_input() const;
  // Ends the pending waits of the event loop as failures.
  void cancel();

  // No more bytes from this side; the peer sees the end of the stream.
  void shutdown_send();
  void close();

 private:
  template <class Handler, class IoExecutor>
  friend class ReceiveOp;
  enum class Got { Bytes, Again, End };
  // One read into `in`; notes whether it emptied the socket.
  Got read_once(ReadBuffer& in, std::size_t& n);
  enum class Sent { All, Full, Failed };
  Sent send_ready(OutputQueue& out);
  void arm(Clock::time_point t);

  TcpSocket socket_;
  boost::asio::steady_timer::rebind_executor<Executor>::other timer_;
  void* reactor_;  // the worker's event loop inside Asio (socket.cpp)
  int fd_;
  std::string remote_;
  std::weak_ptr<void> owner_;
  Clock::time_point deadline_ = Clock::time_point::max();
  Clock::time_point armed_for_ = Clock::time_point::max();
  std::uint64_t timer_gen_ = 0;
  boost::system::error_code receive_error_;  // where receive() puts its error
  bool closed_ = false;
  bool drained_ = false;  // the last read got less than it had room for
};

}  // namespace http::detail
