#pragma once

#include <string_view>

#include "platform/html/component.h"

namespace components {

// The picture the page templates show in every tile: 1000 by 500 pixels from
// an outside placeholder service, fetched by the browser.
inline constexpr std::string_view kPlaceholderImage = "https://picsum.photos/1000/500";

// A block as wide as its container and of fixed height, filled with the image
// at `src`, with its child laid over the image. `src` must outlive the tile.
class ImageTile final : public html::Template {
 public:
  explicit ImageTile(std::string_view src) : src_(src) {}

 private:
  void body(html::Out& out, const html::Component& child) const override;
  std::string_view src_;
};

}  // namespace components
