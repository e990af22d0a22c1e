#include "web/pages/index.h"

#include "web/components/imagetile.h"

namespace pages {

namespace {

// A tile's child: the page's title, centred, linking to the page under the
// site root (the language-prefix redirect picks the language). It only lives
// while its tile renders, so it refers to the header instead of copying it.
class PageLink final : public html::ChildContent {
 public:
  explicit PageLink(const page::PageHeader& header) : header_(header) {}

 private:
  void body(html::Out& out) const override {
    out << R"(<a class="flex items-center justify-center h-full " href=")"
        << html::URL("/", header_.UID) << R"(">)"
        << R"(<h2 class="text-3xl font-bold text-white hover:underline text-shadow-lg">)"
        << html::Text(header_.Title) << R"(</h2>)"
        << R"(</a>)";
  }
  const page::PageHeader& header_;
};

}  // namespace

void Home::body(html::Out& out, const html::Component&) const {
  for (const page::PageHeader& header : pages_)
    out << html::WithChild(components::ImageTile(components::kPlaceholderImage), PageLink(header));
}

}  // namespace pages
