/*
 * Percent-encodes a query byte by byte for use in an address, so a character of several UTF-8
 * bytes becomes several escapes.
 */
#pragma once

namespace handlesearch {

template <class String>
void AppendQueryParameter(String& out, std::string_view query) {
  if (query.empty()) return;
  static constexpr char kHex[] = "0123456789ABCDEF";
  out.append("?q=");
  for (const char c : query) {
    // Unsigned, since a negative char would make b >> 4 a wrong index into kHex.
    const auto b = static_cast<unsigned char>(c);
    if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '-' ||
        b == '.' || b == '_' || b == '~') {
      out.push_back(c);
    } else if (b == ' ') {
      out.push_back('+');
    } else {
      out.push_back('%');
      out.push_back(kHex[b >> 4]);
      out.push_back(kHex[b & 15]);
    }
  }
}

}  // namespace handlesearch
