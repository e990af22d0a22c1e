/*
 * Converts between UTF-8 and code points and finds where text may be cut. DecodeAt alone decides
 * what is valid, and CutAtBoundary asks it whether a limit splits a sequence.
 */
#include "platform/text/utf8.h"

namespace text {

Rune DecodeAt(std::string_view s, std::size_t at) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[at + i]); };
  const unsigned char b0 = byte(0);
  if (b0 < 0x80) return {b0, 1};
  std::uint32_t width;
  // Narrowed below for four lead bytes: after E0 and F0 a lower second byte would be overlong,
  // after ED a higher one would give a surrogate, and after F4 one past U+10FFFF.
  unsigned char lo = 0x80, hi = 0xBF;  // the allowed range of the second byte
  char32_t value;
  // C0 and C1 are left out, as they could only start overlong forms of ASCII.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    width = 2;
    value = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    width = 3;
    value = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    width = 4;
    value = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return {kInvalid, 1};
  }
  // Must come before the loop, which reads width bytes without a further bounds check.
  if (s.size() - at < width) return {kInvalid, 1};
  for (std::uint32_t i = 1; i < width; ++i) {
    const unsigned char b = byte(i);
    if (b < (i == 1 ? lo : 0x80) || b > (i == 1 ? hi : 0xBF)) return {kInvalid, 1};
    // E2 82 AC goes 0x02, 0x82, 0x20AC.
    value = value << 6 | (b & 0x3F);
  }
  return {value, width};
}

std::size_t EncodeUtf8(char32_t cp, char out[4]) {
  if (cp < 0x80) {
    out[0] = static_cast<char>(cp);
    return 1;
  }
  if (cp < 0x800) {
    out[0] = static_cast<char>(0xC0 | cp >> 6);
    out[1] = static_cast<char>(0x80 | (cp & 0x3F));
    return 2;
  }
  if (cp < 0x10000) {
    out[0] = static_cast<char>(0xE0 | cp >> 12);
    out[1] = static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    out[2] = static_cast<char>(0x80 | (cp & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | cp >> 18);
  out[1] = static_cast<char>(0x80 | (cp >> 12 & 0x3F));
  out[2] = static_cast<char>(0x80 | (cp >> 6 & 0x3F));
  out[3] = static_cast<char>(0x80 | (cp & 0x3F));
  return 4;
}

void AppendUtf8(std::string& out, char32_t cp) {
  char b[4];
  out.append(b, EncodeUtf8(cp, b));
}

std::size_t CutAtBoundary(std::string_view s, std::size_t max) {
  if (s.size() <= max) return s.size();
  // A valid sequence is at most four bytes: the one that the cut may split
  // starts within the last three bytes before it.
  std::size_t start = max;
  while (start > 0 && max - start < 3 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80)
    --start;
  // The byte at max continues nothing, so the cut falls between sequences.
  if (start == max) return max;
  const Rune r = DecodeAt(s, start);
  // For a, F0 9F 8C B3 and max 3, start steps back from 3 to 1; 1 + 4 > 3, so the cut is 1.
  return r.value != kInvalid && start + r.width > max ? start : max;
}

}  // namespace text
