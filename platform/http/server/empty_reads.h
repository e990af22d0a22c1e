#pragma once

#include <cstdint>

namespace http::detail {

// The reads of the event loop that found their socket empty (EAGAIN) since
// the process started. A connection's read after an answer is built to make
// none (socket.cpp); a test watches this.
std::uint64_t EmptyReads();

}  // namespace http::detail
