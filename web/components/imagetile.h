#pragma once

#include <string_view>

#include "platform/html/component.h"

namespace components {

// The picture the sample's tiles show: 1000 by 500 pixels from an outside
// placeholder service, fetched by the browser.
inline constexpr std::string_view kPlaceholderImage = "https://picsum.photos/1000/500";

// A block as wide as its container and of fixed height (h-96, 24rem), filled
// with an image, with its child laid over the image.
class ImageTile final : public html::Template {
 public:
  // `image` fills the tile (TileImage, a tile's Picture, or BlankImage); it
  // must outlive the tile.
  explicit ImageTile(const html::Component& image) : image_(image) {}

 private:
  void body(html::Out& out, const html::Component& child) const override;
  const html::Component& image_;
};

// The image at `src`, which must outlive it, filling its tile.
class TileImage final : public html::ChildContent {
 public:
  explicit TileImage(std::string_view src) : src_(src) {}

 private:
  void body(html::Out& out) const override;
  std::string_view src_;
};

// No image: the tile's black.
class BlankImage final : public html::ChildContent {
 private:
  void body(html::Out& out) const override;
};

}  // namespace components
