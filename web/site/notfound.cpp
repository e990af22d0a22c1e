#include "web/site/notfound.h"

#include "internal/components/translate/context.h"
#include "web/pages/page.h"

namespace site {

namespace {

// What the page says: the page in the languages it exists in, or that there
// is none, and the way home.
class Text final : public html::ChildContent {
 public:
  Text(std::span<const NotFound::Elsewhere> elsewhere, bool moved)
      : elsewhere_(elsewhere), moved_(moved) {}

 private:
  void body(html::Out& out) const override {
    const context::Context& ctx = out.context();
    if (elsewhere_.empty()) {
      out << R"(<p>)" << html::Text(translate::Text(ctx, "notFound.none")) << R"(</p>)";
    } else {
      out << R"(<p>)"
          << html::Text(translate::Text(ctx, moved_ ? "notFound.moved" : "notFound.elsewhere"))
          << R"(</p><ul>)";
      for (const NotFound::Elsewhere& e : elsewhere_)
        out << R"(<li><a href=")" << html::URL(e.path) << R"(" hreflang=")" << html::Text(e.lang)
            << R"(" lang=")" << html::Text(e.lang) << R"(">)" << e.title << R"(</a></li>)";
      out << R"(</ul>)";
    }
    out << R"(<p><a href=")" << html::URL("/", translate::Language(ctx)) << R"(">)"
        << html::Text(translate::Text(ctx, "notFound.home")) << R"(</a></p>)";
  }
  std::span<const NotFound::Elsewhere> elsewhere_;
  bool moved_;
};

}  // namespace

// A page without a cover, so the header stays over the tile.
void NotFound::body(html::Out& out, const html::Component&) const {
  const components::Picture none;
  const Text text(elsewhere_, moved_);
  out << pages::ContentPage({html::Text(translate::Text(out.context(), "notFound.title")),
                             components::PageHeading::Level::kH1, &none, &text});
}

}  // namespace site
