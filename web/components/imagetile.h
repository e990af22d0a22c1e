#pragma once

#include <string_view>

#include "internal/components/page/site.h"
#include "platform/html/component.h"

namespace components {

// The picture the page templates show in every tile: 1000 by 500 pixels from
// an outside placeholder service, fetched by the browser.
inline constexpr std::string_view kPlaceholderImage = "https://picsum.photos/1000/500";

// A block as wide as its container and of fixed height, filled with an
// image, with its child laid over the image.
class ImageTile final : public html::Template {
 public:
  // Whether the browser fetches a site picture at once and first (the
  // picture likely largest on the first screen) or once it nears the view.
  enum class Fetch { kLazy, kFirst };

  // The image at `src`, which must outlive the tile.
  explicit ImageTile(std::string_view src) : src_(src) {}
  // A site build's cover picture in its widths, or no picture when `cover`
  // is null; `alt`, escaped already, must outlive the tile.
  ImageTile(const page::Picture* cover, std::string_view alt, Fetch fetch)
      : site_(true), cover_(cover), src_(alt), fetch_(fetch) {}

 private:
  void body(html::Out& out, const html::Component& child) const override;
  void picture(html::Out& out) const;

  bool site_ = false;
  const page::Picture* cover_ = nullptr;
  std::string_view src_;  // the sample's image, or a site picture's alt text
  Fetch fetch_ = Fetch::kLazy;
};

}  // namespace components
