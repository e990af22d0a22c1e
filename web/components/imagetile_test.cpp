/*
 * Renders tiles into a ResponseRecorder and compares the whole body with markup built by Tile, so
 * a change to the tile's wrapper or to Picture's single-image form must be repeated in the
 * constants here. The child reaches the tile through the context that SetChild returns, not
 * through the constructor.
 */
#include "web/components/imagetile.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/http/testing/response_recorder.h"

namespace components {
namespace {

// The expected markup is split at its two variable places, the image's src and the child.
constexpr std::string_view kOpen = R"(<div class="grid grid-cols-1 grid-rows-1"><img src=")";
constexpr std::string_view kMiddle =
    R"(" loading="lazy" class="row-start-1 col-start-1 pointer-events-none w-full h-96 object-cover"><div class="row-start-1 col-start-1">)";
constexpr std::string_view kClose = "</div></div>";

std::string Tile(std::string_view src, std::string_view child) {
  return std::string(kOpen) + std::string(src) + std::string(kMiddle) + std::string(child) +
         std::string(kClose);
}

// An address is changed only by text escaping, & to &amp; and a double quote to &#34;; its scheme
// plays no part. No child is set here, so the inner div is expected empty.
TEST(ImageTile, SourceIsEscapedButNotURLTested) {
  const struct {
    std::string_view src, written;
  } cases[] = {
      {kPlaceholderImage, kPlaceholderImage},
      {R"(/img?a=1&b="2")", "/img?a=1&amp;b=&#34;2&#34;"},
      {"javascript:alert(1)", "javascript:alert(1)"},
      {"data:image/png;base64,AAAA", "data:image/png;base64,AAAA"},
  };
  for (const auto& c : cases) {
    http::ResponseRecorder rec;
    const Picture image(c.src);
    ASSERT_FALSE(ImageTile(image).render(context::Context(), rec));
    EXPECT_EQ(rec.body(), Tile(c.written, ""));
  }
}

TEST(ImageTile, ChildGoesOverTheImage) {
  const html::Raw child("<h2>x</h2>");
  context::Root root;
  http::ResponseRecorder rec;
  const Picture image("/a.png");
  ASSERT_FALSE(ImageTile(image).render(html::SetChild(root.context(), child), rec));
  EXPECT_EQ(rec.body(), Tile("/a.png", "<h2>x</h2>"));
  EXPECT_EQ(rec.result_header().get("Content-Type"), "text/html; charset=utf-8");
}

// The child's error comes back from render unchanged, and output stops at that point: what was
// already written stays in the body, and kClose is missing from it.
TEST(ImageTile, FailingChildLeavesTheTileOpen) {
  struct Failing final : html::Component {
    base::Error render(const context::Context&, base::Writer& w) const override {
      // A failed write returns its own error, so the child's error below means that the partial
      // text was written.
      if (base::Error err = w.write("<p>part")) return err;
      return base::Error::Text("child failed");
    }
  } child;
  context::Root root;
  http::ResponseRecorder rec;
  const Picture image("/a.png");
  EXPECT_EQ(ImageTile(image).render(html::SetChild(root.context(), child), rec),
            base::Error::Text("child failed"));
  EXPECT_EQ(rec.body(), std::string(kOpen) + "/a.png" + std::string(kMiddle) + "<p>part");
}

}  // namespace
}  // namespace components
