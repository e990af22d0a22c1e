#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The varints of the search index (index_format.h).
namespace search {

inline void PutVarint(std::string& out, std::uint32_t v) {
  while (v >= 0x80) {
    out.push_back(static_cast<char>(v | 0x80));
    v >>= 7;
  }
  out.push_back(static_cast<char>(v));
}

// Reads the varint at `at` of `bytes` into `v` and moves `at` past it;
// false where it runs past the end or past 5 bytes.
inline bool ReadVarint(std::string_view bytes, std::size_t& at, std::uint32_t& v) {
  std::uint32_t result = 0;
  for (int shift = 0; shift < 35; shift += 7) {
    if (at >= bytes.size()) return false;
    const auto b = static_cast<unsigned char>(bytes[at++]);
    result |= static_cast<std::uint32_t>(b & 0x7F) << shift;
    if (b < 0x80) {
      v = result;
      return true;
    }
  }
  return false;
}

}  // namespace search
