#include "web/components/imagetile.h"

namespace components {

// The picture and the child share the grid's one cell, so the child lies
// over the picture; the picture ignores the pointer so links in the child
// stay usable.
void ImageTile::body(html::Out& out, const html::Component& child) const {
  out << R"(<div class="grid grid-cols-1 grid-rows-1">)" << picture_
      << R"(<div class="row-start-1 col-start-1">)" << child << R"(</div>)"
      << R"(</div>)";
}

}  // namespace components
