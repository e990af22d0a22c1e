#pragma once

#include <span>

#include "platform/html/component.h"
#include "web/components/picture.h"

namespace pages {

// One page on the home page: its title over its picture, linking to it.
struct Tile {
  html::URL link;
  html::Text title;
  const components::Picture* picture;      // what fills the tile
  const html::Component* dates = nullptr;  // under the title (site/dates.h)
};

// The home page: a text where the site has one, then one image tile per
// page, in list order, each with the page's title linking to the page, and
// where the tiles go on over more pages, the links between them.
class Home final : public html::Template {
 public:
  // `tiles`, what they refer to, `text` (trusted markup) and `pager` (null:
  // none) must outlive the component.
  explicit Home(std::span<const Tile> tiles, const html::Component* text = nullptr,
                const html::Component* pager = nullptr)
      : tiles_(tiles), text_(text), pager_(pager) {}

 private:
  void body(html::Out& out, const html::Component& child) const override;
  std::span<const Tile> tiles_;
  const html::Component* text_;
  const html::Component* pager_;
};

}  // namespace pages
