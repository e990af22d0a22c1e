/*
 * Keeps a response as an ordered list of pieces, some copied into buf_ and some pointing at
 * outside bytes. A sender asks file_front or a gather function for the next unsent bytes, then
 * passes the number it sent to consume, which moves the cursor made of first_ and first_done_.
 * Owned pieces store offsets, not pointers, since buf_ may move when it grows.
 */
#include "platform/http/wire/output_queue.h"

#include <cstring>

namespace http {

char* OutputQueue::reserve(std::size_t n) {
  // Doubling keeps many small appends cheap. Growth can invalidate pointers from an earlier
  // reserve or gather.
  if (buf_.size() < buf_used_ + n) buf_.resize(std::max(buf_used_ + n, buf_.size() * 2));
  return buf_.data() + buf_used_;
}

void OutputQueue::commit(std::size_t n) {
  if (n == 0) return;
  // Bytes that directly follow the last owned piece extend it, so a run of small appends takes one
  // iovec.
  if (!pieces_.empty() && pieces_.back().owned &&
      pieces_.back().off + pieces_.back().len == buf_used_) {
    pieces_.back().len += n;
  } else {
    pieces_.push_back({true, buf_used_, nullptr, n, -1, 0});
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
  append_file(bytes, -1, 0);
}

void OutputQueue::append_file(std::string_view bytes, int fd, std::int64_t offset) {
  if (bytes.empty()) return;
  pieces_.push_back({false, 0, bytes.data(), bytes.size(), fd, offset});
  pending_ += bytes.size();
}

void OutputQueue::append_headed_file(std::string_view head, std::string_view file,
                                     HeadedCopy::Ref copy) {
  const int fd = copy.get()->fd();
  const std::size_t off = buf_used_;
  // Not through commit(), which could merge the head into an owned piece before it and lose its
  // fd.
  std::memcpy(reserve(head.size()), head.data(), head.size());
  buf_used_ += head.size();
  pieces_.push_back({true, off, nullptr, head.size(), fd, 0});
  pending_ += head.size();
  // With a head of 200 bytes and a file of 30000, the pieces lie at 0 and 200 in the copy, and
  // file_front joins them into one span of 30200.
  append_file(file, fd, static_cast<std::int64_t>(head.size()));
  copy_ = std::move(copy);
}

int OutputQueue::gather_pieces(iovec* iov, int max, bool to_file, bool& file_next) const {
  int n = 0;
  file_next = false;
  for (std::size_t i = first_; i < pieces_.size() && n < max; ++i) {
    const Piece& p = pieces_[i];
    if (to_file && p.fd >= 0) {
      file_next = true;
      break;
    }
    const char* base = p.owned ? buf_.data() + p.off : p.ptr;
    std::size_t skip = i == first_ ? first_done_ : 0;
    iov[n].iov_base = const_cast<char*>(base + skip);
    iov[n].iov_len = p.len - skip;
    ++n;
  }
  return n;
}

int OutputQueue::gather(iovec* iov, int max) const {
  bool file_next;
  return gather_pieces(iov, max, false, file_next);
}

int OutputQueue::gather_to_file(iovec* iov, int max, bool& file_next) const {
  return gather_pieces(iov, max, true, file_next);
}

bool OutputQueue::file_front(int& fd, std::int64_t& offset, std::size_t& len) const {
  if (first_ == pieces_.size() || pieces_[first_].fd < 0) return false;
  const Piece& p = pieces_[first_];
  fd = p.fd;
  offset = p.file_off + static_cast<std::int64_t>(first_done_);
  len = p.len - first_done_;
  for (std::size_t i = first_ + 1; i < pieces_.size(); ++i) {
    const Piece& q = pieces_[i];
    if (q.fd != fd ||
        q.file_off != pieces_[i - 1].file_off + static_cast<std::int64_t>(pieces_[i - 1].len))
      break;
    len += q.len;
  }
  return true;
}

void OutputQueue::consume(std::size_t n) {
  // n must not exceed size(), or this wraps.
  pending_ -= n;
  while (n > 0) {
    // With pieces of 10 and 20 bytes and 4 sent, consume(10) takes the 6 left of the first and
    // sets first_done_ to 4 in the second.
    std::size_t left = pieces_[first_].len - first_done_;
    if (n < left) {
      first_done_ += n;
      return;
    }
    n -= left;
    ++first_;
    first_done_ = 0;
  }
  if (pending_ == 0) forget();
}

// Leaves copy_ alone: its count is not atomic, and consume may run on another thread than the one
// that took the hold.
void OutputQueue::forget() {
  pieces_.clear();
  first_ = first_done_ = 0;
  buf_used_ = 0;
  pending_ = 0;
}

void OutputQueue::clear() {
  forget();
  copy_.reset();
}

}  // namespace http
