#include "web/components/picture.h"

#include <algorithm>
#include <cstdio>

namespace components {

namespace {

// The layout's measures in CSS pixels: an image tile is as wide as the
// screen and h-96 (24rem) high; the column of a page's text is max-w-6xl
// (72rem) wide at most, with px-12 (3rem) on each side below that.
constexpr int kTileHeight = 384;
constexpr int kColumn = 1152;
constexpr int kColumnPadding = 96;

std::string Srcset(const std::vector<Variants::Variant>& variants) {
  std::string out;
  for (const Variants::Variant& v : variants) {
    if (!out.empty()) out += ", ";
    out += v.url + " " + std::to_string(v.width) + "w";
  }
  return out;
}

// The variant an img element names as its own src: the widest up to 1200
// pixels (else the narrowest).
const Variants::Variant& Fallback(const std::vector<Variants::Variant>& variants) {
  const Variants::Variant* pick = &variants.front();
  for (const Variants::Variant& v : variants)
    if (v.width <= 1200) pick = &v;
  return *pick;
}

std::string Ratio(int width, int height) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.4f", static_cast<double>(width) / height);
  return buf;
}

}  // namespace

// As wide as the screen, or wider where the tile's fixed height crops a wide
// picture to fill it.
std::string TileSizes(const Variants& v) {
  const Variants::Variant& l = v.largest();
  const int cropped =
      static_cast<int>((static_cast<long long>(kTileHeight) * l.width + l.height - 1) / l.height);
  if (cropped <= 320) return "100vw";
  const std::string px = std::to_string(cropped) + "px";
  return "(max-width: " + px + ") " + px + ", 100vw";
}

// The column's width, and never wider than the picture is.
std::string TextSizes(const Variants& v) {
  const int shown = std::min(v.largest().width, kColumn);
  return "(max-width: " + std::to_string(shown + kColumnPadding) + "px) calc(100vw - " +
         std::to_string(kColumnPadding) + "px), " + std::to_string(shown) + "px";
}

void Picture::body(html::Out& out) const {
  switch (form_) {
    case Form::kNone:
      out << R"(<div class="row-start-1 col-start-1 w-full h-96"></div>)";
      return;
    case Form::kImage:
      out << R"(<img src=")" << html::Text(src_)
          << R"(" loading="lazy" class="row-start-1 col-start-1 pointer-events-none w-full h-96 object-cover">)";
      return;
    case Form::kVariants:
      write_variants(out);
      return;
  }
}

// In a tile the picture fills the grid's cell under the tile's child; in the
// text it loads lazily and is never shown taller than 90% of the screen, as
// the stylesheet wants of pictures in prose, keeping its shape.
void Picture::write_variants(html::Out& out) const {
  const Variants& v = *v_;
  const bool tile = where_ == Where::kTile;
  const std::string sizes = tile ? TileSizes(v) : TextSizes(v);
  const Variants::Variant& largest = v.largest();
  if (tile)
    out << R"(<picture class="row-start-1 col-start-1 pointer-events-none">)";
  else
    out << R"(<picture>)";
  if (!v.webp.empty())
    out << R"(<source type="image/webp" srcset=")" << html::Text(Srcset(v.webp)) << R"(" sizes=")"
        << html::Text(sizes) << R"(">)";
  out << R"(<img src=")" << html::Text(Fallback(v.own).url) << R"(")";
  if (tile || v.own.size() > 1 || !v.webp.empty())
    out << R"( srcset=")" << html::Text(Srcset(v.own)) << R"(" sizes=")" << html::Text(sizes)
        << R"(")";
  out << R"( width=")" << html::Text(std::to_string(largest.width)) << R"(" height=")"
      << html::Text(std::to_string(largest.height)) << R"(" alt=")" << html::Text(alt_) << R"(")";
  if (!title_.empty()) out << R"( title=")" << html::Text(title_) << R"(")";
  if (fetch_ == Fetch::kFirst)
    out << R"( fetchpriority="high")";
  else
    out << R"( loading="lazy" decoding="async")";
  if (tile)
    out << R"( class="w-full h-96 object-cover"></picture>)";
  else
    out << R"( style="max-width:min(100%,calc(90vh*)"
        << html::Text(Ratio(largest.width, largest.height)) << R"x())"></picture>)x";
}

}  // namespace components
