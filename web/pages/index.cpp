#include "web/pages/index.h"

#include "web/components/imagetile.h"

namespace pages {

namespace {

// A tile's child: the page's title, centred, linking to the page: in the
// sample under the site root (the language-prefix redirect picks the
// language), in a site build at its path in the home page's language. It
// only lives while its tile renders, so it refers to the header instead of
// copying it.
class PageLink final : public html::ChildContent {
 public:
  explicit PageLink(const page::PageHeader& header) : header_(header) {}

 private:
  void body(html::Out& out) const override {
    out << R"(<a class="flex items-center justify-center h-full " href=")"
        << (header_.Link.empty() ? html::URL("/", header_.UID) : html::URL(header_.Link)) << R"(">)"
        << R"(<h2 class="text-3xl font-bold text-white hover:underline text-shadow-lg">)"
        << (header_.Link.empty() ? html::Text(header_.Title) : html::Text::Escaped(header_.Title))
        << R"(</h2>)"
        << R"(</a>)";
  }
  const page::PageHeader& header_;
};

}  // namespace

// A site's first tile fills the top of the first screen, so its picture is
// fetched first; the others wait until they near the view.
void Home::body(html::Out& out, const html::Component&) const {
  using components::ImageTile;
  for (const page::PageHeader& header : pages_) {
    if (header.Link.empty()) {
      out << html::WithChild(ImageTile(components::kPlaceholderImage), PageLink(header));
      continue;
    }
    const auto fetch =
        &header == &pages_.front() ? ImageTile::Fetch::kFirst : ImageTile::Fetch::kLazy;
    out << html::WithChild(ImageTile(header.Cover, header.CoverAlt, fetch), PageLink(header));
  }
}

}  // namespace pages
