#pragma once

#include <string>

#include "platform/context/context.h"
#include "platform/html/component.h"

namespace sitebuild {

// The markup `component` renders with `ctx`; a failure shows as a comment
// in its place.
std::string Rendered(const html::Component& component, const context::Context& ctx);

// The same with a context of its own, for what needs no language.
std::string Rendered(const html::Component& component);

}  // namespace sitebuild
