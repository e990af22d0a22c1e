/*
 * Checks how a RangeSet reads Range header values against a given size. One table drives the first
 * test: each row parses into a fresh set and gets its ranges back through each(), so the status
 * and counts from parse must agree with the later walk over the header text. The second test
 * reuses one set to show that a failed parse leaves nothing of the previous one.
 */
#include "platform/http/range.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace http {

// Lets GoogleTest show a range as {start, length} when a comparison fails. It is found by
// argument-dependent lookup, so it must stay directly in ByteRange's namespace, outside the
// unnamed one.
void PrintTo(const ByteRange& r, std::ostream* os) {
  *os << "{" << r.start << ", " << r.length << "}";
}

namespace {

// The set walks a view of the header text, so that text must still exist here; the string literals
// in the tests do.
std::vector<ByteRange> collect(const RangeSet& set) {
  std::vector<ByteRange> out;
  set.each([&](ByteRange r) { out.push_back(r); });
  return out;
}

struct Case {
  const char* header;
  std::int64_t size;
  RangeStatus status;
  std::vector<ByteRange> ranges;  // {start, length}
};

TEST(RangeSetTest, Parse) {
  using enum RangeStatus;
  const Case cases[] = {
      {"", 10, kOk, {}},
      {"bytes=0-4", 10, kOk, {{0, 5}}},
      {"bytes=2-", 10, kOk, {{2, 8}}},
      {"bytes=9-9", 10, kOk, {{9, 1}}},
      {"bytes=-3", 10, kOk, {{7, 3}}},
      {"Bytes=0-0", 10, kOk, {{0, 1}}},
      // clipping and suffixes longer than the file
      {"bytes=5-100", 10, kOk, {{5, 5}}},
      {"bytes=-20", 10, kOk, {{0, 10}}},
      // lists: order kept, white space and empty elements allowed
      {"bytes=6-7,0-1", 10, kOk, {{6, 2}, {0, 2}}},
      {"bytes=0-1 ,\t4-5", 10, kOk, {{0, 2}, {4, 2}}},
      {"bytes=,0-1,,4-5,", 10, kOk, {{0, 2}, {4, 2}}},
      // ranges past the end are dropped, the rest stays
      {"bytes=10-,0-1,20-30", 10, kOk, {{0, 2}}},
      {"bytes=-0,3-3", 10, kOk, {{3, 1}}},
      // overlaps are kept; the caller sees the total exceed the size
      {"bytes=0-9,0-9", 10, kOk, {{0, 10}, {0, 10}}},
      // none left
      {"bytes=10-", 10, kNoOverlap, {}},
      {"bytes=20-30,15-", 10, kNoOverlap, {}},
      {"bytes=-0", 10, kNoOverlap, {}},
      {"bytes=0-", 0, kNoOverlap, {}},
      {"bytes=-5", 0, kNoOverlap, {}},
      // malformed
      {"lines=0-1", 10, kInvalid, {}},
      {"bytes 0-1", 10, kInvalid, {}},
      {"bytes=", 10, kInvalid, {}},
      {"bytes=,", 10, kInvalid, {}},
      {"bytes=5-4", 10, kInvalid, {}},
      {"bytes=20-4", 10, kInvalid, {}},
      {"bytes=1", 10, kInvalid, {}},
      {"bytes=-", 10, kInvalid, {}},
      {"bytes=--1", 10, kInvalid, {}},
      {"bytes=+1-2", 10, kInvalid, {}},
      {"bytes=0x1-2", 10, kInvalid, {}},
      {"bytes=0 - 1", 10, kInvalid, {}},
      {"bytes=0-1,x", 10, kInvalid, {}},
      {"bytes=0-1;a", 10, kInvalid, {}},
      {"bytes=99999999999999999999-", 10, kInvalid, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header);
    RangeSet set;
    ASSERT_EQ(set.parse(c.header, c.size), c.status);
    EXPECT_EQ(collect(set), c.ranges);
    EXPECT_EQ(set.count(), c.ranges.size());
    // total() may stop counting once it exceeds the size, yet it equals the full sum in this
    // table: with two ranges 0-9 of 10 bytes it passes 10 only at the second, giving 20.
    std::int64_t sum = 0;
    for (ByteRange r : c.ranges) sum += r.length;
    EXPECT_EQ(set.total(), sum);
    if (!c.ranges.empty()) {
      EXPECT_EQ(set.front(), c.ranges.front());
    }
  }
}

TEST(RangeSetTest, ReparseForgetsTheEarlierSet) {
  RangeSet set;
  ASSERT_EQ(set.parse("bytes=0-1,2-3", 10), RangeStatus::kOk);
  ASSERT_EQ(set.parse("bytes=x", 10), RangeStatus::kInvalid);
  EXPECT_TRUE(set.empty());
  EXPECT_TRUE(collect(set).empty());
}

}  // namespace
}  // namespace http
