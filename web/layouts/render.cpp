#include "web/layouts/render.h"

#include <unistd.h>

#include <string_view>

#include "platform/http/header.h"
#include "platform/http/url.h"
#include "platform/log/lines.h"
#include "platform/log/log.h"

namespace layouts {

namespace {

// Written whole, like the log lines: at once, or with the worker's batch
// at the end of its turn; never held in a stdio buffer.
void PrintLayoutLine(bool withLayout) {
  logging::WriteLine(STDOUT_FILENO, withLayout ? "layout:  true\n" : "layout:  false\n");
}

}  // namespace

void Render(const context::Context& ctx, http::ResponseWriter& w, const http::Request& r,
            const View& page) {
  const bool withLayout = !(r.url && http::Query(r.url->raw_query).has("c"));
  PrintLayoutLine(withLayout);

  const std::string_view hx = r.header ? r.header->get("HX-Request") : std::string_view();
  logging::Debug("HX-Request", {logging::String("value", hx)});
  const bool restore = r.header && r.header->get("HX-History-Restore-Request") == "true";

  w.header().add("Vary", "HX-Request, HX-History-Restore-Request");
  if (page.status() != 200) w.write_header(page.status());
  context::Context rendered = ctx;
  const base::Error err = restore        ? page.restore(rendered, w)
                          : hx == "true" ? page.fragment(rendered, w)
                                         : page.document(rendered, w);
  if (err)
    logging::Error("error while rendering component",
                   {logging::Err("err", err), logging::String("ctx", rendered.describe())});
}

}  // namespace layouts
