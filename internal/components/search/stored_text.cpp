/*
 * Cleans a text in one pass, a code point at a time, holding a space back until something follows
 * it.
 */
#include "internal/components/search/stored_text.h"

#include "platform/text/utf8.h"

namespace search {

namespace {

// Unicode's White_Space, and the control characters.
bool IsSpace(char32_t c) {
  if (c <= 0x20 || (c >= 0x7F && c <= 0xA0)) return true;
  switch (c) {
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

}  // namespace

std::string StoredText(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  bool space = false;
  for (std::size_t i = 0; i < s.size();) {
    const text::Rune r = text::DecodeAt(s, i);
    if (r.value != text::kInvalid && IsSpace(r.value)) {
      // Only noted here and written before the next other character, so a run leaves one space and
      // the end none. Nothing is noted while out is empty: "  a  b " becomes "a b".
      space = !out.empty();
      i += r.width;
      continue;
    }
    if (space) out.push_back(' ');
    space = false;
    if (r.value == text::kInvalid)
      text::AppendUtf8(out, 0xFFFD);
    else
      out.append(s.substr(i, r.width));
    i += r.width;
  }
  return out;
}

}  // namespace search
