#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace sitebuild {

// The ids that the elements of the HTML document `html` carry, as a
// browser reads them, sorted, each once: what a link's "#fragment" can
// land on. Comments and the text of scripts and styles hold none.
std::vector<std::string> ElementIds(std::string_view html);

}  // namespace sitebuild
