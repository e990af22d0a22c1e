#include "platform/http/handoff_blocks.h"

#include <mutex>
#include <new>
#include <vector>

namespace http::detail {

namespace {

struct Kept {
  Kept() { blocks.reserve(HandoffBlocks::kKept); }
  std::mutex mu;
  std::vector<void*> blocks;
};

// Never destroyed: a worker may still give a block back while the process ends.
Kept& kept() {
  static Kept* k = new Kept;
  return *k;
}

}  // namespace

void* HandoffBlocks::Take(std::size_t n) {
  if (n <= kSize) {
    Kept& k = kept();
    std::lock_guard lock(k.mu);
    if (!k.blocks.empty()) {
      void* p = k.blocks.back();
      k.blocks.pop_back();
      return p;
    }
  }
  return ::operator new(n <= kSize ? kSize : n);
}

void HandoffBlocks::Give(void* p, std::size_t n) {
  if (n <= kSize) {
    Kept& k = kept();
    std::lock_guard lock(k.mu);
    if (k.blocks.size() < kKept) {
      k.blocks.push_back(p);
      return;
    }
  }
  ::operator delete(p);
}

}  // namespace http::detail
