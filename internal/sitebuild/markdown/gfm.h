#pragma once

#include <string_view>

namespace sitebuild {

// The GitHub extensions of CommonMark that pages get. Named in a header
// because the stylesheet is built from the words of the .cpp sources, and
// one of these names is also the name of a style class.
inline constexpr std::string_view kGFMExtensions[] = {"table", "strikethrough", "autolink"};

}  // namespace sitebuild
