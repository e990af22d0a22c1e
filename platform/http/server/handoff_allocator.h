#pragma once

#include <cstddef>

// The memory of the event-loop operation that hands an accepted socket to its
// worker. That operation is made on the accepting thread and freed on the
// worker; through plain malloc each one would be left free in the accepting
// thread's heap, between the event loop's records of the sockets (which it
// keeps for reuse), and a wave of connections would leave that heap's pages
// held when it ends. These blocks go back to a list that the accepting thread
// takes from again, so that heap holds only records and reused blocks.
namespace http::detail {

class HandoffBlocks {
 public:
  static constexpr std::size_t kSize = 512;  // larger requests go to the heap
  static constexpr std::size_t kKept = 256;  // blocks kept for reuse, at most

  static void* Take(std::size_t n);
  static void Give(void* p, std::size_t n);
};

// An allocator for Asio handlers (asio::bind_allocator) that draws on them.
template <class T>
struct HandoffAllocator {
  using value_type = T;
  HandoffAllocator() = default;
  template <class U>
  HandoffAllocator(const HandoffAllocator<U>&) {}
  T* allocate(std::size_t n) { return static_cast<T*>(HandoffBlocks::Take(n * sizeof(T))); }
  void deallocate(T* p, std::size_t n) { HandoffBlocks::Give(p, n * sizeof(T)); }
  template <class U>
  bool operator==(const HandoffAllocator<U>&) const {
    return true;
  }
};

}  // namespace http::detail
