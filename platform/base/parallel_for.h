#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

namespace base {

// Calls `f(i)` for every i below `count`, on up to `threads` threads (the
// calling one among them), each taking the next i as it finishes one; never
// more threads than there are calls. Returns once every call has returned.
template <class F>
void ParallelFor(std::size_t count, unsigned threads, F&& f) {
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < count;) f(i);
  };
  const std::size_t n = std::min<std::size_t>(std::max(1u, threads), count);
  std::vector<std::thread> pool;
  pool.reserve(n > 0 ? n - 1 : 0);
  for (std::size_t t = 1; t < n; ++t) pool.emplace_back(work);
  work();
  for (std::thread& t : pool) t.join();
}

}  // namespace base
