#include "web/pages/index.h"

#include "web/components/imagetile.h"
#include "web/pages/parts.h"

namespace pages {

namespace {

// A tile's child: the page's title, centred, linking to the page, with its
// dates under it where it has them (one above the other: a style of its
// own, as components/page_heading.cpp says). It only lives while its tile
// renders, so it refers to the tile instead of copying it.
class PageLink final : public html::ChildContent {
 public:
  explicit PageLink(const Tile& tile) : tile_(tile) {}

 private:
  void body(html::Out& out) const override {
    if (tile_.dates) {
      out << R"(<a class="flex items-center justify-center h-full gap-2" style="flex-direction:column" href=")"
          << tile_.link << R"(">)"
          << R"(<h2 class="text-3xl font-bold text-white hover:underline text-shadow-lg">)"
          << tile_.title << R"(</h2>)"
          << R"(<p class="text-white text-shadow-lg">)" << *tile_.dates << R"(</p>)"
          << R"(</a>)";
      return;
    }
    out << R"(<a class="flex items-center justify-center h-full " href=")" << tile_.link << R"(">)"
        << R"(<h2 class="text-3xl font-bold text-white hover:underline text-shadow-lg">)"
        << tile_.title << R"(</h2>)"
        << R"(</a>)";
  }
  const Tile& tile_;
};

}  // namespace

void Home::body(html::Out& out, const html::Component&) const {
  if (text_) out << detail::Intro(*text_);
  for (const Tile& tile : tiles_)
    out << html::WithChild(components::ImageTile(*tile.picture), PageLink(tile));
  if (pager_) out << *pager_;
}

}  // namespace pages
