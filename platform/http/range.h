#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace http {

// A satisfiable byte range: `length` (at least 1) bytes from `start`.
struct ByteRange {
  std::int64_t start = 0;
  std::int64_t length = 0;

  friend bool operator==(const ByteRange&, const ByteRange&) = default;
};

enum class RangeStatus {
  kOk,         // well formed (or no header); the set holds the satisfiable ranges
  kInvalid,    // not a byte range set: answered "invalid range"
  kNoOverlap,  // well formed, but no range overlaps the representation
};

// The ranges of a Range header (RFC 9110 section 14.1) against a
// representation of a given size, in the order of the header. Ranges that
// start at or after the end, and suffixes of 0, are dropped; last positions
// past the end are cut to the end; a suffix longer than the representation
// covers all of it. The set keeps a view of the header text instead of a
// copy of the ranges, so it allocates nothing.
class RangeSet {
 public:
  // Reads `header` (the value of Range; "" when absent, which gives an empty
  // set). `size` is the length of the representation.
  RangeStatus parse(std::string_view header, std::int64_t size);

  std::size_t count() const { return count_; }
  bool empty() const { return count_ == 0; }
  // The sum of the lengths, counted only until it exceeds the size (as it
  // can when ranges overlap).
  std::int64_t total() const { return total_; }
  ByteRange front() const { return front_; }

  // Calls f(ByteRange) for each range, in order.
  template <class F>
  void each(F&& f) const {
    std::string_view rest = spec_;
    ByteRange r;
    while (next(rest, r)) f(r);
  }

 private:
  // The next satisfiable range of a well-formed `rest`; false at the end.
  bool next(std::string_view& rest, ByteRange& out) const;

  std::string_view spec_;  // the range set after "bytes="
  std::int64_t size_ = 0;
  std::size_t count_ = 0;
  std::int64_t total_ = 0;
  ByteRange front_;
};

}  // namespace http
