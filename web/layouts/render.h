#pragma once

#include "platform/context/context.h"
#include "platform/html/component.h"
#include "platform/http/request.h"
#include "platform/http/response_writer.h"
#include "web/layouts/document.h"

namespace layouts {

// Renders a page into the response `w`: the bare component for a request of
// the partial navigation script ("HX-Request: true"), otherwise the whole
// document, Base with the component as its child. A request to restore a
// history entry ("HX-History-Restore-Request: true") gets the whole document
// even when it also says "HX-Request: true", since the script puts it in
// place of the whole body. Both forms name those two headers in "Vary", so
// that no cache hands out one for the other. Writes one "layout:" line to
// standard output per call. A failure is logged, never returned: by then
// part of the page may have gone out.
void Render(const context::Context& ctx, http::ResponseWriter& w, const http::Request& r,
            const html::Component& component);

// The same for a site build's page, described by `doc`: its status, and the
// whole document's title, description and language links. A fragment starts
// with the page's title and the header's language links, which the partial
// navigation script takes as the document's title and swaps into the header
// (out of band), so they follow a partial navigation too.
void Render(const context::Context& ctx, http::ResponseWriter& w, const http::Request& r,
            const html::Component& component, const Document& doc);

}  // namespace layouts
