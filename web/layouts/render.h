#pragma once

#include "platform/context/context.h"
#include "platform/http/request.h"
#include "platform/http/response_writer.h"
#include "web/layouts/view.h"

namespace layouts {

// Answers with `page`: its bare fragment for a request of the partial
// navigation script ("HX-Request: true"), otherwise the whole document. A
// request to restore a history entry ("HX-History-Restore-Request: true")
// gets the page's form for that (View::restore, the whole document) even
// when it also says "HX-Request: true", since the script puts it in place of
// the whole body. Every form names those two headers in "Vary", so that no
// cache hands out one for another. Writes one "layout:" line to standard
// output per call. A failure is logged, never returned: by then part of the
// page may have gone out.
void Render(const context::Context& ctx, http::ResponseWriter& w, const http::Request& r,
            const View& page);

}  // namespace layouts
