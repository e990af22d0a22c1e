/*
 * Pins the exact markup of Picture and the sizes strings that TileSizes and TextSizes give, by
 * comparing whole strings. The cases build Variants by hand, and Rendered turns each Picture into
 * its HTML through a recorder. Any change to attribute order, escaping or number format therefore
 * shows up here.
 */
#include "web/components/picture.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/http/testing/response_recorder.h"
#include "web/components/imagetile.h"

namespace components {
namespace {

// Renders with an empty context. A render error fails the test but does not stop it, so what was
// written up to then is still returned and compared.
std::string Rendered(const Picture& p) {
  http::ResponseRecorder rec;
  EXPECT_FALSE(p.render(context::Context(), rec));
  return rec.body();
}

// Three widths at the same 2:1 ratio, in both formats and in ascending order. The expected markup
// takes src from the first entry and width and height from the last.
Variants Wide() {
  Variants v;
  v.own = {
      {480, 240, "/a/w-480w.jpg"}, {1600, 800, "/a/w-1600w.jpg"}, {2000, 1000, "/a/w-2000w.jpg"}};
  v.webp = {{480, 240, "/a/w-480w.webp"},
            {1600, 800, "/a/w-1600w.webp"},
            {2000, 1000, "/a/w-2000w.webp"}};
  return v;
}

TEST(Picture, SizesFollowTheTileAndTheColumn) {
  Variants tall, narrow;
  tall.own = {{600, 1200, "/t.jpg"}};
  narrow.own = {{500, 300, "/n.jpg"}};
  // At the tile's height of 384px (h-96) a 2:1 picture is 384 * 2 = 768px wide, so narrower
  // screens still need 768px.
  EXPECT_EQ(TileSizes(Wide()), "(max-width: 768px) 768px, 100vw");
  // Here 384 * 600 / 1200 is only 192px, so the width of the screen decides alone.
  EXPECT_EQ(TileSizes(tall), "100vw");
  // The text column ends at 1152px, and with 96px of margins that is reached at 1248px.
  EXPECT_EQ(TextSizes(Wide()), "(max-width: 1248px) calc(100vw - 96px), 1152px");
  // A picture narrower than the column stops at its own width: 500 + 96 = 596.
  EXPECT_EQ(TextSizes(narrow), "(max-width: 596px) calc(100vw - 96px), 500px");
}

// Every form, in a tile and in the text: none, the one image at an address
// (the sample's placeholder, as its pages show it), and a site's variants.
TEST(Picture, EachFormWritesItsMarkup) {
  const Variants wide = Wide();
  Variants gif;  // one width and no WebP: no srcset in the text
  gif.own = {{300, 200, "/a/g.gif"}};
  // Stops before the img tag is closed, because the attributes after alt differ between the eager
  // and the lazy case.
  const std::string tile_sources =
      R"(<source type="image/webp" srcset="/a/w-480w.webp 480w, /a/w-1600w.webp 1600w, /a/w-2000w.webp 2000w" sizes="(max-width: 768px) 768px, 100vw">)"
      R"(<img src="/a/w-480w.jpg" srcset="/a/w-480w.jpg 480w, /a/w-1600w.jpg 1600w, /a/w-2000w.jpg 2000w" sizes="(max-width: 768px) 768px, 100vw" width="2000" height="1000" alt="A &amp; B")";
  const struct {
    const char* name;
    Picture picture;
    // The rows with a style attribute use the raw string delimiter x, since their text itself
    // contains a parenthesis followed by a quote. The factor after 90vh is width over height: 2000
    // / 1000 gives 2.0000, 300 / 200 gives 1.5000.
    std::string want;
  } cases[] = {
      {"none", Picture(), R"(<div class="row-start-1 col-start-1 w-full h-96"></div>)"},
      {"the placeholder", Picture(kPlaceholderImage),
       R"(<img src="https://picsum.photos/1000/500" loading="lazy" class="row-start-1 col-start-1 pointer-events-none w-full h-96 object-cover">)"},
      {"variants in a tile, first",
       Picture(wide, "A & B", Picture::Where::kTile, Picture::Fetch::kFirst),
       R"(<picture class="row-start-1 col-start-1 pointer-events-none">)" + tile_sources +
           R"( fetchpriority="high" class="w-full h-96 object-cover"></picture>)"},
      {"variants in a tile, lazy", Picture(wide, "A & B", Picture::Where::kTile),
       R"(<picture class="row-start-1 col-start-1 pointer-events-none">)" + tile_sources +
           R"( loading="lazy" decoding="async" class="w-full h-96 object-cover"></picture>)"},
      {"variants in the text, titled, no taller than the screen",
       Picture(wide, "plan", Picture::Where::kText, Picture::Fetch::kLazy, "The \"plan\""),
       R"(<picture><source type="image/webp" srcset="/a/w-480w.webp 480w, /a/w-1600w.webp 1600w, /a/w-2000w.webp 2000w" sizes="(max-width: 1248px) calc(100vw - 96px), 1152px">)"
       R"(<img src="/a/w-480w.jpg" srcset="/a/w-480w.jpg 480w, /a/w-1600w.jpg 1600w, /a/w-2000w.jpg 2000w" sizes="(max-width: 1248px) calc(100vw - 96px), 1152px" width="2000" height="1000" alt="plan" title="The &#34;plan&#34;")"
       R"x( loading="lazy" decoding="async" style="max-width:min(100%,calc(90vh*2.0000))"></picture>)x"},
      {"one width in the text", Picture(gif, "", Picture::Where::kText),
       R"(<picture><img src="/a/g.gif" width="300" height="200" alt="")"
       R"x( loading="lazy" decoding="async" style="max-width:min(100%,calc(90vh*1.5000))"></picture>)x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Rendered(c.picture), c.want);
  }
}

}  // namespace
}  // namespace components
