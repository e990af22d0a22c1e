/*
 * Lowers text one code point at a time: DecodeAt reads it, LowerOf maps it by ASCII arithmetic or
 * through a table sorted by from, and AppendUtf8 writes the result. Capital sigma is settled in
 * AppendLower, because its form depends on the next code point, which LowerOf does not get.
 */
#include "platform/text/lower_case.h"

#include <algorithm>
#include <iterator>

#include "platform/text/char_class.h"
#include "platform/text/utf8.h"

namespace text {

namespace {

struct Lower {
  char32_t from;
  char32_t to[3];  // ended by 0 where shorter
};

constexpr Lower kLower[] = {
#include "platform/text/lower_case.inc"
};

constexpr char32_t kCapitalSigma = 0x03A3;
constexpr char32_t kSmallSigma = 0x03C3;
constexpr char32_t kFinalSigma = 0x03C2;

}  // namespace

std::size_t LowerOf(char32_t c, char32_t out[3]) {
  if (c < 128) {
    out[0] = c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
    return 1;
  }
  const Lower* it = std::lower_bound(std::begin(kLower), std::end(kLower), c,
                                     [](const Lower& l, char32_t v) { return l.from < v; });
  if (it == std::end(kLower) || it->from != c) {
    out[0] = c;
    return 1;
  }
  std::size_t n = 0;
  // A mapping of three code points has no 0 to end it, so the bound is tested first.
  while (n < 3 && it->to[n] != 0) {
    out[n] = it->to[n];
    ++n;
  }
  return n;
}

void AppendLower(std::string& out, std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const Rune r = DecodeAt(s, i);
    if (r.value == kInvalid) {
      out += s[i++];
      continue;
    }
    i += r.width;
    if (r.value == kCapitalSigma) {
      // i is already past the sigma. At the end of s, or before a mark or an invalid byte, the
      // sigma is final.
      const bool letter_follows = i < s.size() && [&] {
        const Rune next = DecodeAt(s, i);
        return next.value != kInvalid && ClassOf(next.value) == CharClass::kLetter;
      }();
      AppendUtf8(out, letter_follows ? kSmallSigma : kFinalSigma);
      continue;
    }
    char32_t lower[3];
    const std::size_t n = LowerOf(r.value, lower);
    for (std::size_t k = 0; k < n; ++k) AppendUtf8(out, lower[k]);
  }
}

}  // namespace text
