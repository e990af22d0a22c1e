#pragma once

#include <string_view>

#include "platform/html/component.h"
#include "web/components/picture.h"

namespace components {

// The picture the sample's tiles show: 1000 by 500 pixels from an outside
// placeholder service, fetched by the browser.
inline constexpr std::string_view kPlaceholderImage = "https://picsum.photos/1000/500";

// A block as wide as its container and of fixed height (h-96, 24rem), filled
// with a picture, with its child laid over the picture.
class ImageTile final : public html::Template {
 public:
  // `picture` (in its tile form, or none) must outlive the tile.
  explicit ImageTile(const Picture& picture) : picture_(picture) {}

 private:
  void body(html::Out& out, const html::Component& child) const override;
  const Picture& picture_;
};

}  // namespace components
