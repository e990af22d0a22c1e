#include "web/layouts/render.h"

#include <unistd.h>

#include <string_view>

#include "platform/http/header.h"
#include "platform/http/url.h"
#include "platform/log/lines.h"
#include "platform/log/log.h"
#include "web/layouts/base.h"
#include "web/layouts/languages.h"

namespace layouts {

namespace {

// Written whole, like the log lines: at once, or with the worker's batch
// at the end of its turn; never held in a stdio buffer.
void PrintLayoutLine(bool withLayout) {
  logging::WriteLine(STDOUT_FILENO, withLayout ? "layout:  true\n" : "layout:  false\n");
}

// A site build's fragment: the title and the language links for the
// document around it, then the page.
class SiteFragment final : public html::Template {
 public:
  SiteFragment(const Document& doc, const html::Component& page) : doc_(doc), page_(page) {}

 private:
  void body(html::Out& out, const html::Component&) const override {
    out << DocumentTitle(doc_)
        << R"(<nav id="languages" hx-swap-oob="true" class="flex gap-2 p-2">)"
        << LanguageLinks(&doc_, true) << R"(</nav>)" << page_;
  }
  const Document& doc_;
  const html::Component& page_;
};

void render(const context::Context& ctx, http::ResponseWriter& w, const http::Request& r,
            const html::Component& component, const Document* doc) {
  const bool withLayout = !(r.url && http::Query(r.url->raw_query).has("c"));
  PrintLayoutLine(withLayout);

  const std::string_view hx = r.header ? r.header->get("HX-Request") : std::string_view();
  logging::Debug("HX-Request", {logging::String("value", hx)});
  const bool restore = r.header && r.header->get("HX-History-Restore-Request") == "true";

  w.header().add("Vary", "HX-Request, HX-History-Restore-Request");
  if (doc && doc->status != 200) w.write_header(doc->status);
  context::Context rendered = ctx;
  base::Error err;
  if (hx == "true" && !restore) {
    err = doc ? SiteFragment(*doc, component).render(rendered, w) : component.render(rendered, w);
  } else {
    rendered = html::SetChild(ctx, component);
    err = doc ? Base(*doc).render(rendered, w) : Base("hello").render(rendered, w);
  }
  if (err)
    logging::Error("error while rendering component",
                   {logging::Err("err", err), logging::String("ctx", rendered.describe())});
}

}  // namespace

void Render(const context::Context& ctx, http::ResponseWriter& w, const http::Request& r,
            const html::Component& component) {
  render(ctx, w, r, component, nullptr);
}

void Render(const context::Context& ctx, http::ResponseWriter& w, const http::Request& r,
            const html::Component& component, const Document& doc) {
  render(ctx, w, r, component, &doc);
}

}  // namespace layouts
