/*
 * Classifies code points by table. ASCII is a direct index into an array filled at compile time;
 * the rest takes a binary search over ranges that must be sorted by lo without overlap.
 */
#include "platform/text/char_class.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace text {

namespace {

struct Range {
  char32_t lo, hi;
  CharClass cls;
};

constexpr Range kRanges[] = {
#include "platform/text/char_classes.inc"
};

constexpr std::array<CharClass, 128> kAscii = [] {
  std::array<CharClass, 128> t{};
  for (const Range& r : kRanges)
    for (char32_t c = r.lo; c <= r.hi && c < 128; ++c) t[c] = r.cls;
  return t;
}();

}  // namespace

CharClass ClassOf(char32_t c) {
  if (c < 128) return kAscii[c];
  const Range* it = std::upper_bound(std::begin(kRanges), std::end(kRanges), c,
                                     [](char32_t v, const Range& r) { return v < r.lo; });
  // Only the last range with lo <= c can hold c; past its hi, c lies in a gap.
  return it != std::begin(kRanges) && c <= (it - 1)->hi ? (it - 1)->cls : CharClass::kOther;
}

}  // namespace text
