#pragma once

#include <array>
#include <string>
#include <string_view>

namespace base {

namespace detail {
inline constexpr std::array<std::string_view, 256> kHTMLEntities = [] {
  std::array<std::string_view, 256> e{};
  e['&'] = "&amp;";
  e['\''] = "&#39;";
  e['<'] = "&lt;";
  e['>'] = "&gt;";
  e['"'] = "&#34;";
  return e;
}();
}  // namespace detail

// The entity that stands for `c` in HTML text and attribute values (for
// & ' < > "), or an empty view for a byte that is written as it is.
constexpr std::string_view HTMLEntity(char c) {
  return detail::kHTMLEntities[static_cast<unsigned char>(c)];
}

// Passes the escaping of `s` to `put` piece by piece: runs of bytes that stay
// as they are, and the entity of each byte that has one, without a copy.
// Stops when `put` returns false; returns whether it got to the end.
template <class Put>
bool EachHTMLEscapedPiece(std::string_view s, Put put) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    std::string_view e = HTMLEntity(s[i]);
    if (e.empty()) continue;
    if (i > start && !put(s.substr(start, i - start))) return false;
    if (!put(e)) return false;
    start = i + 1;
  }
  return start == s.size() || put(s.substr(start));
}

// Appends `s` with & ' < > " replaced by their entities.
inline void AppendHTMLEscaped(std::string& out, std::string_view s) {
  for (char c : s) {
    std::string_view e = HTMLEntity(c);
    if (e.empty())
      out.push_back(c);
    else
      out.append(e);
  }
}

}  // namespace base
