#include "web/components/imagetile.h"

namespace components {

// The image and the child share the grid's one cell, so the child lies over
// the image; the image ignores the pointer so links in the child stay usable.
void ImageTile::body(html::Out& out, const html::Component& child) const {
  out << R"(<div class="grid grid-cols-1 grid-rows-1">)" << image_
      << R"(<div class="row-start-1 col-start-1">)" << child << R"(</div>)"
      << R"(</div>)";
}

void TileImage::body(html::Out& out) const {
  out << R"(<img src=")" << html::Text(src_)
      << R"(" loading="lazy" class="row-start-1 col-start-1 pointer-events-none w-full h-96 object-cover">)";
}

void BlankImage::body(html::Out& out) const {
  out << R"(<div class="row-start-1 col-start-1 w-full h-96"></div>)";
}

}  // namespace components
