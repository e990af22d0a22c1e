#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// UTF-8 as text is read for words: every byte that starts no valid sequence
// stands for itself, a code point of none, so that a reader can treat it as
// a separator and go on at the next byte.
namespace text {

// Stands for a byte that starts no valid sequence.
inline constexpr char32_t kInvalid = 0xFFFFFFFF;

struct Rune {
  char32_t value;       // kInvalid for an invalid byte
  std::uint32_t width;  // bytes taken: 1 for an invalid byte
};

// The code point at s[at], which must be within s. Overlong forms,
// surrogates, values past U+10FFFF and cut sequences are invalid.
Rune DecodeAt(std::string_view s, std::size_t at);

// Writes the UTF-8 of `cp` (a scalar value) to `out` and returns its length.
std::size_t EncodeUtf8(char32_t cp, char out[4]);
void AppendUtf8(std::string& out, char32_t cp);

// The length of the longest start of `s` of at most `max` bytes that does
// not end inside a valid sequence.
std::size_t CutAtBoundary(std::string_view s, std::size_t max);

}  // namespace text
