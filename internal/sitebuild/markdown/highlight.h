#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace sitebuild {

// The HTML of `code` in `language`, a code fence's first word ("cpp",
// "python", "sh", "yaml", or any language's name): its text escaped, each
// token of a kind in a span of the class that colours it (highlight.css).
// Nothing when the language is unknown. Not for use from two threads at once.
std::optional<std::string> Highlight(std::string_view language, std::string_view code);

}  // namespace sitebuild
