#pragma once

#include <string>
#include <string_view>

namespace sitebuild {

// Appends to `out` the text that the HTML `html` shows, as the search reads
// a page's raw HTML: its tags and comments left out, and the text of its
// scripts and styles; its character references resolved (the numeric ones
// and the common named ones); a space in each tag's place, so that the
// words of two elements stay apart.
void AppendHtmlText(std::string_view html, std::string& out);

}  // namespace sitebuild
