#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/html/component.h"

namespace components {

// A picture made in the widths the layout shows it at, each also in WebP.
struct Variants {
  struct Variant {
    int width = 0, height = 0;
    std::string url;  // where it is served, percent-encoded
  };
  std::vector<Variant> own;   // the source's format, narrowest first
  std::vector<Variant> webp;  // the same widths in WebP; empty for WebP, GIF and SVG
  const Variant& largest() const { return own.back(); }
};

// What fills an image tile, or a picture in the column of a page's text:
// one writer for each way a page shows a picture.
//  - The one image at an address, filling its tile and loaded lazily: the
//    sample's placeholder.
//  - A picture element of a site's variants: the browser takes the WebP
//    widths where it can, and of the widths the one that the picture's size
//    on this screen needs; width and height are the largest width's, so the
//    page keeps its shape while the picture loads.
//  - No picture: the tile's black.
class Picture final : public html::ChildContent {
 public:
  // Filling an image tile, or in the column of a page's text.
  enum class Where { kTile, kText };
  // Fetched at once and first (the picture likely largest on the first
  // screen), or once it nears the view.
  enum class Fetch { kLazy, kFirst };

  // No picture.
  Picture() = default;
  // The image at `src`, which must outlive it, filling its tile.
  explicit Picture(std::string_view src) : form_(Form::kImage), src_(src) {}
  // A site's picture; the texts and `variants` must outlive the component.
  Picture(const Variants& variants, std::string_view alt, Where where, Fetch fetch = Fetch::kLazy,
          std::string_view title = {})
      : form_(Form::kVariants),
        v_(&variants),
        alt_(alt),
        title_(title),
        where_(where),
        fetch_(fetch) {}

 private:
  enum class Form { kNone, kImage, kVariants };
  void body(html::Out& out) const override;
  void write_variants(html::Out& out) const;
  Form form_ = Form::kNone;
  std::string_view src_;
  const Variants* v_ = nullptr;
  std::string_view alt_, title_;
  Where where_ = Where::kTile;
  Fetch fetch_ = Fetch::kLazy;
};

// The widths the layout shows a picture at, for its sizes attribute.
std::string TileSizes(const Variants& v);
std::string TextSizes(const Variants& v);

}  // namespace components
