#pragma once

#include <cstddef>

namespace http::detail {

// Gives back to the system the heap memory that a wave of connections leaves
// free when it ends. Each connection allocates a few KiB of its own; glibc
// keeps what they free in the workers' arenas, where a wave of clients that
// came and went leaves tens of MiB held. When the connections open fall to a
// quarter of a peak of at least kWave, the free heap is trimmed once.
class HeapTrim {
 public:
  static constexpr std::size_t kWave = 512;

  static void Opened();
  static void Closed();
};

}  // namespace http::detail
