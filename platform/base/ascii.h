#pragma once

#include <array>
#include <string>
#include <string_view>

// Byte classes and compares of the ASCII range, as protocols define them: no
// locale, and bytes 0x80 and above belong to no class and fold to themselves.
namespace base::ascii {

constexpr bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}
constexpr bool IsAlpha(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
constexpr bool IsAlnum(char c) {
  return IsDigit(c) || IsAlpha(c);
}

constexpr char Lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
}

// Whether `a` and `b` are equal when A-Z count as a-z.
constexpr bool EqualFold(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

// Where `lower` (in lower case) next stands in `s` from `from` on when A-Z
// count as a-z; npos where it does not.
constexpr std::size_t FindFold(std::string_view s, std::string_view lower, std::size_t from) {
  for (std::size_t i = from; i < s.size() && s.size() - i >= lower.size(); ++i) {
    std::size_t k = 0;
    while (k < lower.size() && Lower(s[i + k]) == lower[k]) ++k;
    if (k == lower.size()) return i;
  }
  return std::string_view::npos;
}

namespace detail {
inline constexpr std::array<bool, 256> kTokenChars = [] {
  std::array<bool, 256> t{};
  for (int c = 0; c < 256; ++c) t[c] = IsAlnum(static_cast<char>(c));
  for (char c : std::string_view("!#$%&'*+-.^_`|~")) t[static_cast<unsigned char>(c)] = true;
  return t;
}();
}  // namespace detail

// Whether `c` may appear in a token (RFC 9110 section 5.6.2: methods, header
// field names, media type names).
constexpr bool IsTokenChar(char c) {
  return detail::kTokenChars[static_cast<unsigned char>(c)];
}

// Whether `s` is a token: not empty, and every byte a token character.
constexpr bool IsToken(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!IsTokenChar(c)) return false;
  return true;
}

// The letter case of hex digits a writer uses. Percent-encoding in URLs
// writes upper case (RFC 3986 section 2.1); redirect targets, log escapes and
// random boundaries write lower case, as the clients and tools that read
// them are used to.
enum class HexCase { kLower, kUpper };

// The hex digit for `v` (0 to 15).
constexpr char HexDigit(unsigned v, HexCase hex_case) {
  return (hex_case == HexCase::kUpper ? "0123456789ABCDEF" : "0123456789abcdef")[v & 15];
}

namespace detail {
inline constexpr std::array<signed char, 256> kHexValues = [] {
  std::array<signed char, 256> t{};
  t.fill(-1);
  for (int c = 0; c < 10; ++c) t['0' + c] = static_cast<signed char>(c);
  for (int c = 0; c < 6; ++c) {
    t['a' + c] = static_cast<signed char>(10 + c);
    t['A' + c] = static_cast<signed char>(10 + c);
  }
  return t;
}();
}  // namespace detail

// The value of a hex digit of either case, or -1 for any other byte.
constexpr int HexValue(char c) {
  return detail::kHexValues[static_cast<unsigned char>(c)];
}

// Appends the two hex digits of `b`.
inline void AppendHexByte(std::string& out, unsigned char b, HexCase hex_case) {
  out.push_back(HexDigit(b >> 4, hex_case));
  out.push_back(HexDigit(b, hex_case));
}

}  // namespace base::ascii
