#pragma once

#include "platform/base/writer.h"
#include "platform/context/context.h"
#include "platform/html/component.h"
#include "platform/http/request.h"

namespace layouts {

// Renders a page into the response `w`: the bare component for a request of
// the partial navigation script ("HX-Request: true"), otherwise the whole
// document, Base with the component as its child. Writes one "layout:" line
// to standard output per call. A failure is logged, never returned: by then
// part of the page may have gone out.
void Render(const context::Context& ctx, base::Writer& w, const http::Request& r,
            const html::Component& component);

}  // namespace layouts
