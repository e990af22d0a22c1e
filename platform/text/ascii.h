#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>

// ASCII case, for the names of markup (tags, attributes), which are ASCII
// whatever the text around them is.
namespace text {

inline char AsciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

inline bool IsAsciiLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Where `what` (lower case) next stands in `s` from `from` on, in any ASCII
// case; npos where it does not.
inline std::size_t FindAsciiFolded(std::string_view s, std::string_view what, std::size_t from) {
  auto it =
      std::search(s.begin() + static_cast<std::ptrdiff_t>(std::min(from, s.size())), s.end(),
                  what.begin(), what.end(), [](char a, char b) { return AsciiLower(a) == b; });
  return it == s.end() ? std::string_view::npos : static_cast<std::size_t>(it - s.begin());
}

}  // namespace text
