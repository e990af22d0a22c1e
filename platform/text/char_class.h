#pragma once

#include <cstdint>

namespace text {

// What a code point is to a reader of words: a letter (general category L),
// a mark (M), a number (N), or anything else, which separates words.
enum class CharClass : std::uint8_t { kOther, kLetter, kMark, kNumber };

CharClass ClassOf(char32_t c);

inline bool IsWordChar(char32_t c) {
  return ClassOf(c) != CharClass::kOther;
}

}  // namespace text
