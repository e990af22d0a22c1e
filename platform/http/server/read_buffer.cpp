// A grown buffer is mapped pages rather than heap memory: glibc's malloc
// raises its mmap threshold each time a large block is freed, so later heads
// of up to 32 MiB would come from the heap, which keeps them after free. The
// first growth maps the address space of the whole limit; pages become
// resident only as the bytes reach them, and the budget is charged as the
// buffer grows within it, so growing further costs no system call and no
// copy. The pages go back at once when the buffer is released.
#include "platform/http/server/read_buffer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace http::detail {

namespace {

std::size_t page_round(std::size_t n) {
  static const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  return (n + page - 1) / page * page;
}

}  // namespace

void ReadBuffer::acquire() {
  if (buf_) return;
  lent_ = pool_.take();
  if (!lent_) lent_ = std::make_unique_for_overwrite<char[]>(kSize);
  buf_ = lent_.get();
  cap_ = kSize;
  begin_ = end_ = 0;
}

void ReadBuffer::release() {
  if (lent_) {
    pool_.give(std::move(lent_));
  } else if (buf_) {
    munmap(buf_, mapped_);
    budget_.give(charged_);
  }
  buf_ = nullptr;
  mapped_ = charged_ = cap_ = begin_ = end_ = 0;
}

void ReadBuffer::compact() {
  if (begin_ == 0) return;
  std::memmove(buf_, buf_ + begin_, end_ - begin_);
  end_ -= begin_;
  begin_ = 0;
}

bool ReadBuffer::make_room() {
  if (end_ < cap_) return true;
  if (begin_ > 0) {
    compact();
    return true;
  }
  if (cap_ >= max_) return false;
  return grow(std::min(cap_ * 2, max_));
}

bool ReadBuffer::grow(std::size_t cap) {
  const std::size_t charge = page_round(cap);
  if (!budget_.take(charge - charged_)) return false;
  if (lent_) {
    const std::size_t size = page_round(max_);
    void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) {
      budget_.give(charge - charged_);
      return false;
    }
    std::memcpy(p, buf_, end_);
    pool_.give(std::move(lent_));
    buf_ = static_cast<char*>(p);
    mapped_ = size;
  }
  charged_ = charge;
  cap_ = cap;
  return true;
}

}  // namespace http::detail
