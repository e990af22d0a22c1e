#pragma once

#include <string>
#include <string_view>

namespace search {

// A field's text as the index stores it for snippets: valid UTF-8 (each
// byte that starts no valid sequence as U+FFFD), each run of spaces and
// control characters as one space, none at either end.
std::string StoredText(std::string_view s);

}  // namespace search
