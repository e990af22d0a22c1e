#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace http {

// The memory that request heads still being read may hold beyond the small
// buffer each connection reads into, shared by every connection of the
// process. A head that would grow past what is left is refused, so that many
// clients sending large heads slowly cannot take the machine's memory, while
// one large head on a quiet server is read as before.
class HeadBudget {
 public:
  static constexpr std::size_t kMax = std::size_t{64} << 20;

  explicit HeadBudget(std::size_t limit) : limit_(limit) {}
  HeadBudget(const HeadBudget&) = delete;
  HeadBudget& operator=(const HeadBudget&) = delete;

  // Takes n bytes; false, taking nothing, when fewer are left.
  bool take(std::size_t n);
  void give(std::size_t n) { used_.fetch_sub(n, std::memory_order_relaxed); }
  std::size_t limit() const { return limit_; }
  std::size_t used() const { return used_.load(std::memory_order_relaxed); }

  // The process's budget, sized by For(base::MemoryLimit()) on first use.
  static HeadBudget& Process();
  // The budget for a process that may use `memory` bytes (0: not known): a
  // sixteenth of it, and at most kMax.
  static std::size_t For(std::uint64_t memory);

 private:
  const std::size_t limit_;
  std::atomic<std::size_t> used_{0};
};

}  // namespace http
