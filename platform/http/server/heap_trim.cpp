#include "platform/http/server/heap_trim.h"

#include <malloc.h>

#include <atomic>

namespace http::detail {

namespace {

std::atomic<std::size_t> open_now{0};
std::atomic<std::size_t> peak{0};  // since the last trim

}  // namespace

void HeapTrim::Opened() {
  std::size_t n = open_now.fetch_add(1, std::memory_order_relaxed) + 1;
  std::size_t p = peak.load(std::memory_order_relaxed);
  while (n > p && !peak.compare_exchange_weak(p, n, std::memory_order_relaxed)) {
  }
}

void HeapTrim::Closed() {
  std::size_t n = open_now.fetch_sub(1, std::memory_order_relaxed) - 1;
  std::size_t p = peak.load(std::memory_order_relaxed);
  // One closing connection wins the exchange and trims; the rest go on.
  if (p >= kWave && n <= p / 4 && peak.compare_exchange_strong(p, n, std::memory_order_relaxed))
    malloc_trim(0);
}

}  // namespace http::detail
