#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string_view>

#include "platform/http/server/free_list.h"
#include "platform/http/server/head_budget.h"

namespace http::detail {

// The bytes a connection has read and not yet parsed. Its memory is lent by
// the worker's pool for one exchange at a time; a header that does not fit
// grows it, up to a limit and as the process's head budget allows, into pages
// of its own that go back to the system when it is released.
class ReadBuffer {
 public:
  static constexpr std::size_t kSize = 4096;  // the size the pool lends
  using Pool = FreeList<std::unique_ptr<char[]>>;

  ReadBuffer(Pool& pool, HeadBudget& budget, std::size_t max_size)
      : pool_(pool), budget_(budget), max_(max_size) {}
  ~ReadBuffer() { release(); }
  ReadBuffer(const ReadBuffer&) = delete;
  ReadBuffer& operator=(const ReadBuffer&) = delete;

  // Takes memory from the pool, unless the buffer holds some.
  void acquire();
  // Gives the memory back; unparsed bytes are dropped.
  void release();
  bool held() const { return buf_ != nullptr; }

  // The bytes read and not yet parsed.
  std::string_view data() const { return {buf_ + begin_, end_ - begin_}; }
  bool empty() const { return begin_ == end_; }
  // The first n bytes of data() were parsed.
  void consume(std::size_t n) { begin_ += n; }
  // Where the next read goes, and how much it read there.
  std::span<char> space() { return {buf_ + end_, cap_ - end_}; }
  void commit(std::size_t n) { end_ += n; }

  // Makes space() non-empty: moves the unparsed bytes to the front, or grows
  // the buffer. False when it is full at its limit, or when the budget (or
  // the system) has no memory for it to grow.
  bool make_room();
  // Whether the buffer has grown to its limit: why make_room failed, unless
  // the memory ran out.
  bool at_limit() const { return cap_ >= max_; }
  // Moves the unparsed bytes to the front, so the next request starts there.
  void compact();
  // Drops every byte held.
  void clear() { begin_ = end_ = 0; }

 private:
  bool grow(std::size_t cap);

  Pool& pool_;
  HeadBudget& budget_;
  const std::size_t max_;
  std::unique_ptr<char[]> lent_;  // the pool's buffer, while the bytes are in it
  char* buf_ = nullptr;           // lent_, or the pages of a grown buffer
  std::size_t mapped_ = 0;        // the address space of those pages: the limit's
  std::size_t charged_ = 0;       // what the budget lent: the pages up to cap_
  std::size_t cap_ = 0;
  std::size_t begin_ = 0;  // first unparsed byte
  std::size_t end_ = 0;    // end of the bytes read
};

}  // namespace http::detail
