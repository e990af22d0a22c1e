#pragma once

#include <sys/socket.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/error.h"

namespace http::detail {

// The listening sockets: one per worker, all on the one address, in a group
// of SO_REUSEPORT sockets among which the kernel spreads new connections, so
// that no two workers ever meet on one accept queue.
//
// The first socket is bound without SO_REUSEPORT, so its bind fails against
// any socket that holds the port, of any process and any user, and only once
// it listens does it take SO_REUSEPORT for the others to join it. It is the
// group's first member, never closed before the group is whole, so the port
// is never free between that check and the group's bind.
class Listener {
 public:
  Listener() = default;
  ~Listener() { close(); }
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  // Binds and listens on `addr`, ":8080" (every local address) or
  // "host:port", with errors worded as servers of our kind word them: the
  // group's first socket.
  base::Error listen(std::string_view addr);
  // One more socket of the group, on the address of the first.
  base::Error add();
  bool open() const { return !fds_.empty(); }
  std::size_t size() const { return fds_.size(); }
  int fd(std::size_t i) const { return fds_[i]; }
  int port() const { return port_; }
  // The address as errors name it, e.g. "[::]:8080".
  const std::string& text() const { return text_; }

  // Takes one connection from socket `i`, non-blocking, with the peer's
  // address as "1.2.3.4:5" or "[::1]:5": its descriptor, or -1 with errno set.
  int accept(std::size_t i, std::string& peer) const;
  // The first step of the stop: from its return on, some tens of
  // milliseconds later, no connection joins the accept queues, and what they
  // hold stays there to be taken.
  void freeze();
  // Refuses new connections from now on; accept() then fails. Whatever an
  // accept queue still holds is reset, so freeze() and the taking of what
  // the queues hold come first.
  void refuse();
  void close();

 private:
  base::Error bind_one(bool join, int& fd);

  std::vector<int> fds_;
  sockaddr_storage addr_{};
  socklen_t addr_len_ = 0;
  bool any_ = false;  // every local address: IPv6 and IPv4 on one socket
  int port_ = -1;
  std::string op_;  // "listen tcp ADDR: ", the start of errors
  std::string text_;
};

// Accept errors that pass: the process ran out of descriptors or memory, or
// the network reported trouble with one pending connection (see accept(2)).
bool TemporaryAcceptError(int err);

}  // namespace http::detail
