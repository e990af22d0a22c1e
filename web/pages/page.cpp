#include "web/pages/page.h"

#include "web/components/imagetile.h"

namespace pages {

namespace {

// The tile's child: the page's title, centred over the image.
class PageHeading final : public html::ChildContent {
 public:
  explicit PageHeading(const page::Page& page) : page_(page) {}

 private:
  void body(html::Out& out) const override {
    out << R"(<h2 class="flex items-center justify-center h-full text-3xl font-bold  text-shadow-lg">)"
        << html::Text(page_.Title) << R"(</h2>)";
  }
  const page::Page& page_;
};

}  // namespace

// The Content is trusted markup from the page source, so it goes in raw.
void ContentPage::body(html::Out& out, const html::Component&) const {
  out << html::WithChild(components::ImageTile(components::kPlaceholderImage),
                         PageHeading(content_))
      << R"(<div class="flex items-start justify-center pt-8 bg-black min-h-screen px-12">)"
      << R"(<section class="max-w-6xl w-full prose prose-invert text-justify">)"
      << html::Raw(content_.Content) << R"(</section>)"
      << R"(</div>)";
}

}  // namespace pages
