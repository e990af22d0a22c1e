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

// The home page: one image tile per page, in list order, each with the page's
// title linking to the page.
class Home final : public html::Template {
 public:
  // `tiles` and what they refer to must outlive the component.
  explicit Home(std::span<const Tile> tiles) : tiles_(tiles) {}

 private:
  void body(html::Out& out, const html::Component& child) const override;
  std::span<const Tile> tiles_;
};

}  // namespace pages
