/*
 * Queues pieces over one owned buffer: append copies through reserve and commit, append_static
 * records just a pointer, gather lists what is unsent and consume moves past what was sent. Owned
 * pieces are offsets, since reserve may move the buffer; pointers from reserve or gather don't
 * survive that.
 */
#include "platform/http/output.h"

#include <cstring>

namespace http {

char* OutputQueue::reserve(std::size_t n) {
  if (buf_.size() < buf_used_ + n) buf_.resize(std::max(buf_used_ + n, buf_.size() * 2));
  return buf_.data() + buf_used_;
}

void OutputQueue::commit(std::size_t n) {
  if (n == 0) return;
  // Extends the last piece when the new bytes follow it directly, which saves an iovec; a static
  // piece in between starts a new one.
  if (!pieces_.empty() && pieces_.back().owned &&
      pieces_.back().off + pieces_.back().len == buf_used_) {
    pieces_.back().len += n;
  } else {
    pieces_.push_back({true, buf_used_, nullptr, n});
  }
  buf_used_ += n;
  pending_ += n;
}

void OutputQueue::append(std::string_view bytes) {
  if (bytes.empty()) return;
  std::memcpy(reserve(bytes.size()), bytes.data(), bytes.size());
  commit(bytes.size());
}

void OutputQueue::append_static(std::string_view bytes) {
  if (bytes.empty()) return;
  pieces_.push_back({false, 0, bytes.data(), bytes.size()});
  pending_ += bytes.size();
}

int OutputQueue::gather(iovec* iov, int max) const {
  int n = 0;
  for (std::size_t i = first_; i < pieces_.size() && n < max; ++i) {
    const Piece& p = pieces_[i];
    const char* base = p.owned ? buf_.data() + p.off : p.ptr;
    std::size_t skip = i == first_ ? first_done_ : 0;
    iov[n].iov_base = const_cast<char*>(base + skip);
    iov[n].iov_len = p.len - skip;
    ++n;
  }
  return n;
}

// n must not exceed size(), or the walk would run past the last piece.
void OutputQueue::consume(std::size_t n) {
  pending_ -= n;
  while (n > 0) {
    std::size_t left = pieces_[first_].len - first_done_;
    if (n < left) {
      first_done_ += n;
      return;
    }
    n -= left;
    ++first_;
    first_done_ = 0;
  }
  if (pending_ == 0) clear();
}

void OutputQueue::clear() {
  pieces_.clear();
  first_ = first_done_ = 0;
  buf_used_ = 0;
  pending_ = 0;
}

}  // namespace http
