/*
 * Builds a content page from translated texts: Gone supplies the title and an empty picture, the
 * local Text the body.
 */
#include "web/site/gone.h"

#include "internal/components/translate/context.h"
#include "web/pages/page.h"

namespace site {

namespace {

class Text final : public html::ChildContent {
 private:
  void body(html::Out& out) const override {
    // The render's context picks both the wording and the link, so "de" gives "/de".
    const context::Context& ctx = out.context();
    out << R"(<p>)" << html::Text(translate::Text(ctx, "gone.text")) << R"(</p>)"
        << R"(<p><a href=")" << html::URL("/", translate::Language(ctx)) << R"(">)"
        << html::Text(translate::Text(ctx, "notFound.home")) << R"(</a></p>)";
  }
};

}  // namespace

// Laid out as the page for an address without a page.
void Gone::body(html::Out& out, const html::Component&) const {
  // Passed by address, so both locals have to live until the page is written.
  const components::Picture none;
  const Text text;
  out << pages::ContentPage({html::Text(translate::Text(out.context(), "gone.title")),
                             components::PageHeading::Level::kH1, &none, &text});
}

}  // namespace site
