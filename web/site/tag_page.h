#pragma once

#include <span>
#include <string_view>

#include "platform/html/component.h"
#include "web/pages/index.h"

namespace site {

// The page of a tag: its label over a tile of its own, with the number of
// its pages and the link to its feed, then the tiles of its pages, as the
// home page shows them, and the links between its pages where they go on.
class TagPage final : public html::Template {
 public:
  struct Tag {
    std::string_view label;
    std::size_t pages;      // all of them, on every page of its tiles
    std::string_view feed;  // "/de/tags/gaerten/feed.xml"; none when empty
  };
  // `tag`'s texts, `tiles`, what they refer to and `pager` (null: none)
  // must outlive the component.
  TagPage(const Tag& tag, std::span<const pages::Tile> tiles, const html::Component* pager)
      : tag_(tag), tiles_(tiles), pager_(pager) {}

 private:
  void body(html::Out& out, const html::Component& child) const override;
  Tag tag_;
  std::span<const pages::Tile> tiles_;
  const html::Component* pager_;
};

}  // namespace site
