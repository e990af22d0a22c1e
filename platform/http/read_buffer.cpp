/*
 * Holds unread bytes between begin_ and end_ in a buffer taken from a pool; when the end is
 * reached, it moves them to the front or else doubles the capacity, up to max_.
 */
#include "platform/http/read_buffer.h"

#include <algorithm>
#include <cstring>

namespace http::detail {

void ReadBuffer::acquire() {
  if (buf_) return;
  buf_ = pool_.take();
  if (!buf_) buf_ = std::make_unique_for_overwrite<char[]>(kSize);
  cap_ = kSize;
  begin_ = end_ = 0;
}

void ReadBuffer::release() {
  // Only buffers of the lent size go back; a grown one is freed.
  if (buf_ && cap_ == kSize) pool_.give(std::move(buf_));
  buf_.reset();
  cap_ = begin_ = end_ = 0;
}

void ReadBuffer::compact() {
  if (begin_ == 0) return;
  std::memmove(buf_.get(), buf_.get() + begin_, end_ - begin_);
  end_ -= begin_;
  begin_ = 0;
}

// Needs acquire() first: a cap_ of 0 would double to 0. Moving or growing invalidates pointers
// into the buffer.
bool ReadBuffer::make_room() {
  if (end_ < cap_) return true;
  if (begin_ > 0) {
    compact();
    return true;
  }
  if (cap_ >= max_) return false;
  std::size_t cap = std::min(cap_ * 2, max_);
  auto bigger = std::make_unique_for_overwrite<char[]>(cap);
  std::memcpy(bigger.get(), buf_.get(), end_);
  if (cap_ == kSize) pool_.give(std::move(buf_));
  buf_ = std::move(bigger);
  cap_ = cap;
  return true;
}

}  // namespace http::detail
