/*
 * Lends bytes against a fixed limit through one relaxed atomic counter, without a lock.
 */
#include "platform/http/server/head_budget.h"

#include <algorithm>

#include "platform/base/memory_limit.h"

namespace http {

bool HeadBudget::take(std::size_t n) {
  std::size_t used = used_.load(std::memory_order_relaxed);
  do {
    // Comparing with what is left avoids overflow in used + n: at limit 100 with 60 used, 41 is
    // refused.
    if (n > limit_ - std::min(used, limit_)) return false;
  } while (!used_.compare_exchange_weak(used, used + n, std::memory_order_relaxed));
  return true;
}

HeadBudget& HeadBudget::Process() {
  static HeadBudget budget(For(base::MemoryLimit()));
  return budget;
}

std::size_t HeadBudget::For(std::uint64_t memory) {
  if (memory == 0) return kMax;
  return static_cast<std::size_t>(std::min<std::uint64_t>(memory / 16, kMax));
}

}  // namespace http
