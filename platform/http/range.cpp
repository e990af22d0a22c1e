/*
 * Reads a list of byte ranges with one scanner used twice. RangeSet::parse goes through the whole
 * list, checks it and adds up the ranges, but keeps the text and not a list of ranges; next scans
 * that text again, one range a call, with the position held by the caller.
 */
#include "platform/http/range.h"

#include <limits>

#include "platform/base/ascii.h"
#include "platform/http/header.h"

namespace http {

namespace {

// kDropped is well formed but selects no byte; kBad spoils the whole header.
enum class Element { kEnd, kRange, kDropped, kBad };

// Reads a run of digits; false when there is none or it overflows.
bool parse_digits(std::string_view s, std::int64_t& out) {
  if (s.empty()) return false;
  std::int64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    int d = c - '0';
    // Tests before multiplying, since signed overflow is undefined: v * 10 + d fits just when v is
    // at most (max - d) / 10.
    if (v > (std::numeric_limits<std::int64_t>::max() - d) / 10) return false;
    v = v * 10 + d;
  }
  out = v;
  return true;
}

// The next element of a range set: "first-last", "first-" or "-suffix".
// Empty list elements are skipped, as the list syntax allows.
Element scan(std::string_view& rest, std::int64_t size, ByteRange& out) {
  std::string_view item;
  while (item.empty()) {
    if (rest.empty()) return Element::kEnd;
    std::size_t comma = rest.find(',');
    item = rest.substr(0, comma);
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    item = TrimOWS(item);
  }
  std::size_t dash = item.find('-');
  if (dash == std::string_view::npos) return Element::kBad;
  std::string_view first = item.substr(0, dash), last = item.substr(dash + 1);
  if (first.empty()) {
    std::int64_t suffix;
    if (!parse_digits(last, suffix)) return Element::kBad;
    // A suffix longer than the content means all of it: "-500" of 200 bytes gives offset 0, length
    // 200.
    if (suffix > size) suffix = size;
    if (suffix == 0) return Element::kDropped;
    out = {size - suffix, suffix};
    return Element::kRange;
  }
  std::int64_t a, b = 0;
  if (!parse_digits(first, a)) return Element::kBad;
  if (!last.empty() && (!parse_digits(last, b) || b < a)) return Element::kBad;
  if (a >= size) return Element::kDropped;
  // The last position is inclusive and cut to the content: "90-200" of 100 bytes gives b = 99 and
  // length 10.
  if (last.empty() || b >= size) b = size - 1;
  out = {a, b - a + 1};
  return Element::kRange;
}

bool unit_is_bytes(std::string_view unit) {
  return base::ascii::EqualFold(unit, "bytes");
}

}  // namespace

RangeStatus RangeSet::parse(std::string_view header, std::int64_t size) {
  *this = RangeSet();
  if (header.empty()) return RangeStatus::kOk;
  std::size_t eq = header.find('=');
  if (eq == std::string_view::npos || !unit_is_bytes(header.substr(0, eq)))
    return RangeStatus::kInvalid;
  std::string_view rest = header.substr(eq + 1);
  std::size_t elements = 0, count = 0;
  std::int64_t total = 0;
  ByteRange r, front;
  for (;;) {
    Element e = scan(rest, size, r);
    if (e == Element::kEnd) break;
    if (e == Element::kBad) return RangeStatus::kInvalid;
    ++elements;
    if (e == Element::kDropped) continue;
    if (count++ == 0) front = r;
    // Saturate: all that matters is whether the sum exceeds the size.
    total = total > size ? total : total + r.length;
  }
  // "bytes=," has no element and is invalid, while "bytes=100-" of 100 bytes has one that overlaps
  // nothing.
  if (elements == 0) return RangeStatus::kInvalid;
  if (count == 0) return RangeStatus::kNoOverlap;
  // Stored after the last check, so a failed parse leaves the set in its reset state.
  spec_ = header.substr(eq + 1);
  size_ = size;
  count_ = count;
  total_ = total;
  front_ = front;
  return RangeStatus::kOk;
}

bool RangeSet::next(std::string_view& rest, ByteRange& out) const {
  for (;;) {
    switch (scan(rest, size_, out)) {
      case Element::kRange:
        return true;
      // The continue belongs to the for loop, so the scan goes on with the next element.
      case Element::kDropped:
        continue;
      default:
        return false;
    }
  }
}

}  // namespace http
