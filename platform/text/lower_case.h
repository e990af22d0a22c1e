#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Unicode's lower case, as glib's g_utf8_strdown makes it in a locale that
// is neither Turkic nor Lithuanian: only upper- and title-case letters
// change (a circled Ⓐ or a Roman numeral Ⅰ stays as it is), each to its lower
// case without a condition (İ to i and a combining dot above), and a capital
// sigma to a final ς unless a letter follows it. The site's heading ids and
// its search make their lower case with these tables.
namespace text {

// The lower case of `c`, at most three code points, in `out`; returns how
// many. A code point without one is its own lower case.
std::size_t LowerOf(char32_t c, char32_t out[3]);

// Appends `s` in lower case. Bytes that start no valid sequence are copied
// as they are.
void AppendLower(std::string& out, std::string_view s);

}  // namespace text
