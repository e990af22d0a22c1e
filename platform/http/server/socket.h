#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "platform/base/error.h"
#include "platform/http/server/read_buffer.h"
#include "platform/http/server/timers.h"
#include "platform/http/wire/output_queue.h"

namespace http::detail {

// For the threads that send on sockets (the workers, the flush watch):
// sendfile(2) has no MSG_NOSIGNAL, and a peer that has gone must not end the
// process. The signal stays pending on the thread, which never unblocks it.
void BlockSigpipe();

// A connection's non-blocking socket and what the event loop last said of
// it. The loop reports a socket edge-triggered, so the socket remembers
// whether it may have bytes and whether it may take more: a read that gets
// less than it had room for has emptied it, as nginx reasons, and a send that
// stops short has filled it. Until the loop says otherwise, read() and send()
// then wait without a system call.
class Socket {
 public:
  // `fd`: just accepted; `remote`: the peer as "1.2.3.4:5" or "[::1]:5".
  Socket(int fd, std::string remote) : fd_(fd), remote_(std::move(remote)) {}
  ~Socket() { close(); }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;

  int fd() const { return fd_; }
  const std::string& remote() const { return remote_; }

  // The loop's report (EventLoop::Watcher::ready).
  void ready(std::uint32_t events);

  enum class Got { Bytes, Again, End };
  // One read into `in`, when the socket may have bytes: Bytes with n; Again
  // when it has none now (with no system call when the last read emptied
  // it); End at the end of the stream or on failure. A buffer that `in` does
  // not hold is taken only once the bytes are there, so that a connection
  // waiting for its next request holds none.
  Got read(ReadBuffer& in, std::size_t& n);
  enum class Sent { All, Full, Failed };
  // Sends what the socket takes of `out`: Full when some is left for when
  // the loop reports room (at once, with no system call, when it is known full).
  // `last`: the answer ends the connection, and shutdown_send() follows it,
  // so its last bytes wait to leave with the FIN in one segment.
  Sent send(OutputQueue& out, bool last = false);

  // Sends what the socket takes now; the rest stays queued. From the worker
  // or from the flush watch's thread: it leaves the loop's state alone.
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

  // No more bytes from this side; the peer sees the end of the stream, after
  // the bytes still held back.
  void shutdown_send();
  // Closing also takes the descriptor out of the loop's set.
  void close();

 private:
  int fd_;
  std::string remote_;
  bool readable_ = false;  // the loop reported bytes since a read found none
  bool writable_ = true;   // no send has found the socket full since the loop reported room
};

}  // namespace http::detail
