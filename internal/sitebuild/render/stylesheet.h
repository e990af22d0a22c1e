#pragma once

#include <string>

namespace sitebuild {

// A site's stylesheet, served at /css/output.css in place of the built-in
// one: that one with the colours of highlighted code and the search's form
// and results after it, so that the sample's stylesheet stays as it is.
std::string SiteStylesheet();

}  // namespace sitebuild
