#pragma once

namespace text {

// The canonical composition of `first` followed by `second` (a + U+0308 is
// ä; the primary composites of Unicode's NFC), or 0 where there is none.
// Hangul syllables, which NFC composes by arithmetic, are not among them.
char32_t Compose(char32_t first, char32_t second);

}  // namespace text
