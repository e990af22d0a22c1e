#pragma once

#include <string>
#include <string_view>

#include "platform/base/error.h"

namespace http::detail {

// The listening socket, shared by the workers, which each accept from it.
class Listener {
 public:
  Listener() = default;
  ~Listener() { close(); }
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  // Binds and listens on `addr`, ":8080" (every local address) or
  // "host:port", with errors worded as servers of our kind word them.
  base::Error listen(std::string_view addr);
  bool open() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  int port() const { return port_; }
  // The address as errors name it, e.g. "[::]:8080".
  const std::string& text() const { return text_; }

  // Takes one connection, non-blocking, with the peer's address as
  // "1.2.3.4:5" or "[::1]:5": its descriptor, or -1 with errno set.
  int accept(std::string& peer) const;
  // Refuses new connections from now on; accept() then fails.
  void refuse();
  void close();

 private:
  int fd_ = -1;
  int port_ = -1;
  std::string text_;
};

// Accept errors that pass: the process ran out of descriptors or memory, or
// the network reported trouble with one pending connection (see accept(2)).
bool TemporaryAcceptError(int err);

}  // namespace http::detail
