/*
 * Checks the page templates by rendering them into memory: the sample's fragments against stored
 * fixtures, home tiles and a content page against literal markup, and the heap allocations of a
 * repeated render. The helpers build tiles that share one placeholder picture and return what was
 * rendered as a string.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <new>
#include <string>

#include "internal/components/page/sample.h"
#include "platform/base/testing/heap_count.h"
#include "platform/http/testing/response_recorder.h"
#include "web/components/imagetile.h"
#include "web/pages/index.h"
#include "web/pages/page.h"

namespace pages {
namespace {

std::string ReadFixture(const std::string& name) {
  // Binary mode keeps line ends as stored, since the comparison is byte for byte. A file that
  // cannot be opened fails the test by name.
  std::ifstream in(std::string(QUILL_TESTDATA) + "/" + name, std::ios::binary);
  EXPECT_TRUE(in) << name;
  return {std::istreambuf_iterator<char>(in), {}};
}

std::string Fragment(const html::Component& page) {
  http::ResponseRecorder rec;
  EXPECT_FALSE(page.render(context::Context(), rec));
  return rec.body();
}

// The fragment of a page that the sample's page source shows.
std::string SampleFragment(bool home) {
  struct Show final : page::Show {
    void operator()(const layouts::View& v) const override {
      context::Context ctx;
      EXPECT_FALSE(v.fragment(ctx, rec));
    }
    // Mutable because the call operator is const and still has to write here.
    mutable http::ResponseRecorder rec;
  } show;
  const page::Sample sample;
  context::Root root;
  EXPECT_FALSE(home ? sample.ShowHome(root.context(), show)
                    : sample.ShowPage(root.context(), "asdf", show));
  return show.rec.body();
}

// At namespace scope because a Tile keeps only a pointer to its picture, which must still exist
// when the tiles that Tiles returns are rendered.
const components::Picture kPlaceholder(components::kPlaceholderImage);

// The tiles of pages listed by `uid` and title, as the sample lists them.
struct Listed {
  std::string_view uid, title;
};
std::vector<Tile> Tiles(const std::vector<Listed>& pages) {
  std::vector<Tile> tiles;
  for (const Listed& p : pages)
    tiles.push_back({html::URL("/", p.uid), html::Text(p.title), &kPlaceholder});
  return tiles;
}

// The home page's tile for one header, with escaped values filled in.
std::string HomeTile(std::string_view href, std::string_view title) {
  return std::string(
             R"(<div class="grid grid-cols-1 grid-rows-1"><img src="https://picsum.photos/1000/500" loading="lazy" class="row-start-1 col-start-1 pointer-events-none w-full h-96 object-cover"><div class="row-start-1 col-start-1"><a class="flex items-center justify-center h-full " href=")") +
         std::string(href) +
         R"("><h2 class="text-3xl font-bold text-white hover:underline text-shadow-lg">)" +
         std::string(title) + "</h2></a></div></div>";
}

TEST(Pages, SamplePagesMatchTheExpectedFragments) {
  EXPECT_EQ(SampleFragment(true), ReadFixture("de_home.fragment.html"));
  EXPECT_EQ(SampleFragment(false), ReadFixture("de_asdf.fragment.html"));
}

TEST(Home, OneTilePerHeaderInListOrder) {
  // No pages give no markup at all, a page listed twice gets two tiles, and a uid shaped like a
  // script address ends up as a path behind the slash.
  const struct {
    std::vector<Listed> pages;
    std::string want;
  } cases[] = {
      {{}, ""},
      {{{"b", "B"}, {"a", "A"}, {"b", "B"}},
       HomeTile("/b", "B") + HomeTile("/a", "A") + HomeTile("/b", "B")},
      {{{R"(x&"<>)", "<i>T</i> & 'co'"}},
       HomeTile("/x&amp;&#34;&lt;&gt;", "&lt;i&gt;T&lt;/i&gt; &amp; &#39;co&#39;")},
      {{{"javascript:alert(1)", "t"}}, HomeTile("/javascript:alert(1)", "t")},
  };
  // The vector from Tiles lives until the full expression ends, so the span inside Home stays
  // valid while Fragment renders.
  for (const auto& c : cases) EXPECT_EQ(Fragment(Home(Tiles(c.pages))), c.want);
}

TEST(ContentPage, TitleIsEscapedAndContentIsRaw) {
  const html::Raw body_markup("<p>a &amp; <b>b</b></p>");
  const ContentPage page(
      {html::Text("<b>A&B</b>"), components::PageHeading::Level::kH2, &kPlaceholder, &body_markup});
  const std::string body = Fragment(page);
  // The title's tags must arrive as text, while the body keeps its own: its &amp; is not escaped a
  // second time.
  EXPECT_NE(body.find(R"(text-shadow-lg">&lt;b&gt;A&amp;B&lt;/b&gt;</h2>)"), std::string::npos)
      << body;
  EXPECT_TRUE(body.ends_with(
      R"(<section class="max-w-6xl w-full prose prose-invert text-justify"><p>a &amp; <b>b</b></p></section></div>)"))
      << body;
}

// A writer that keeps what it gets in storage reserved up front.
struct Sink final : base::Writer {
  std::string body;
  base::Error write(std::string_view data) override {
    body += data;
    return {};
  }
};

TEST(Pages, RenderingMakesNoHeapAllocation) {
  const std::vector<Tile> tiles = Tiles({{"asdf", "asdfAasdf!"}});
  const Home home(tiles);
  const page::Page sample = page::Service().GetPage(context::Context(), "asdf").value;
  const html::Raw markup(sample.Content);
  const ContentPage content(
      {html::Text(sample.Title), components::PageHeading::Level::kH2, &kPlaceholder, &markup});
  // The casts give both elements one type, without which the braced list could not be deduced.
  for (const html::Component* page : {static_cast<const html::Component*>(&home),
                                      static_cast<const html::Component*>(&content)}) {
    context::Root root;
    Sink sink;
    // Has to exceed the size of either page, or the sink's own string would grow during the
    // measured render and be counted.
    sink.body.reserve(8192);
    ASSERT_FALSE(page->render(root.context(), sink));  // warms the buffer pool up
    sink.body.clear();
    // Only the render stands between the two readings; the assertions follow later, so that
    // nothing they allocate is counted.
    const long before = testing_support::HeapAllocations();
    const base::Error err = page->render(root.context(), sink);
    const long made = testing_support::HeapAllocations() - before;
    ASSERT_FALSE(err);
    EXPECT_EQ(made, 0);
    EXPECT_FALSE(sink.body.empty());
  }
}

}  // namespace
}  // namespace pages
