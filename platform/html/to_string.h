#pragma once

#include <string>

#include "platform/context/context.h"
#include "platform/html/component.h"

namespace html {

// The markup `component` renders with `ctx`, as a string: for what renders
// markup ahead of any request, such as a site rendered when it is built. A
// failure shows as a comment in its place.
std::string ToString(const Component& component, const context::Context& ctx);

// The same with a context of its own, for what needs no language.
std::string ToString(const Component& component);

}  // namespace html
