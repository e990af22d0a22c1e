#pragma once

#include <span>

#include "platform/html/component.h"

namespace pages {

// One page on the home page: its title over its picture, linking to it.
struct Tile {
  html::URL link;
  html::Text title;
  const html::Component* picture;          // what fills the tile (components/imagetile.h)
  const html::Component* dates = nullptr;  // under the title (components/dates.h)
};

// The home page: a text where the site has one, then one image tile per
// page, in list order, each with the page's title linking to the page.
class Home final : public html::Template {
 public:
  // `tiles`, what they refer to and `text` (trusted markup; null: none)
  // must outlive the component.
  explicit Home(std::span<const Tile> tiles, const html::Component* text = nullptr)
      : tiles_(tiles), text_(text) {}

 private:
  void body(html::Out& out, const html::Component& child) const override;
  std::span<const Tile> tiles_;
  const html::Component* text_;
};

}  // namespace pages
