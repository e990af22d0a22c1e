#include "platform/http/server/testing/socket_reads.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/types.h>

#include <atomic>
#include <cerrno>

namespace {

std::atomic<std::uint64_t> tried{0};
std::atomic<std::uint64_t> empty{0};

}  // namespace

// The linker takes this definition for every call in the test binary; the
// next one in the search order is the C library's, or a sanitizer's in front
// of it. The tests' clients block on their sockets, the server's never do.
extern "C" ssize_t recv(int fd, void* buf, size_t n, int flags) {
  using Recv = ssize_t (*)(int, void*, size_t, int);
  static const Recv next = reinterpret_cast<Recv>(::dlsym(RTLD_NEXT, "recv"));
  const ssize_t got = next(fd, buf, n, flags);
  const int err = errno;
  if (!(flags & (MSG_PEEK | MSG_DONTWAIT)) && (::fcntl(fd, F_GETFL) & O_NONBLOCK)) {
    tried.fetch_add(1, std::memory_order_relaxed);
    if (got < 0 && err == EAGAIN) empty.fetch_add(1, std::memory_order_relaxed);
  }
  errno = err;
  return got;
}

namespace http::testing {

SocketReads CountedReads() {
  return {tried.load(std::memory_order_relaxed), empty.load(std::memory_order_relaxed)};
}

}  // namespace http::testing
