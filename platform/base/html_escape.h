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
