#include "web/components/imagetile.h"

namespace components {

// The image and the child share the grid's one cell, so the child lies over
// the image; the image ignores the pointer so links in the child stay usable.
void ImageTile::body(html::Out& out, const html::Component& child) const {
  out << R"(<div class="grid grid-cols-1 grid-rows-1">)";
  if (site_)
    picture(out);
  else
    out << R"(<img src=")" << html::Text(src_)
        << R"(" loading="lazy" class="row-start-1 col-start-1 pointer-events-none w-full h-96 object-cover">)";
  out << R"(<div class="row-start-1 col-start-1">)" << child << R"(</div>)"
      << R"(</div>)";
}

// The browser takes the WebP widths where it can, and of the widths the one
// that the tile's size on this screen needs. The attribute texts, the alt
// text too, were escaped when the site was built.
void ImageTile::picture(html::Out& out) const {
  if (!cover_) {
    out << R"(<div class="row-start-1 col-start-1 w-full h-96"></div>)";
    return;
  }
  const page::Picture& p = *cover_;
  out << R"(<picture class="row-start-1 col-start-1 pointer-events-none">)";
  if (!p.webp.empty())
    out << R"(<source type="image/webp" srcset=")" << html::Raw(p.webp) << R"(" sizes=")"
        << html::Raw(p.sizes) << R"(">)";
  out << R"(<img src=")" << html::Raw(p.src) << R"(" srcset=")" << html::Raw(p.srcset)
      << R"(" sizes=")" << html::Raw(p.sizes) << R"(" width=")" << html::Raw(p.width)
      << R"(" height=")" << html::Raw(p.height) << R"(" alt=")" << html::Text::Escaped(src_)
      << R"(")";
  if (fetch_ == Fetch::kFirst)
    out << R"( fetchpriority="high")";
  else
    out << R"( loading="lazy" decoding="async")";
  out << R"( class="w-full h-96 object-cover"></picture>)";
}

}  // namespace components
