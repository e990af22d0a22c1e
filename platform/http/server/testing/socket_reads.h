#pragma once

// What the server's reads did, seen from the test binary: it puts a recv(2)
// of its own in front of the C library's (socket_reads.cpp), which the
// server's reads of its sockets call, so that no count is kept in the server.

#include <cstdint>

namespace http::testing {

struct SocketReads {
  std::uint64_t tried = 0;  // reads of non-blocking sockets: the server's, not the tests' clients'
  std::uint64_t empty = 0;  // of them, those that found the socket empty (EAGAIN)
};

// Since the test binary started, from every thread.
SocketReads CountedReads();

}  // namespace http::testing
