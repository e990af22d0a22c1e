/*
 * Renders a tag's page in two parts: an image tile without a picture, holding the heading and
 * About's line, then the tiles and pager through pages::Home. PageCount, shared with the list of
 * tags, words the number.
 */
#include "web/site/tag_page.h"

#include "internal/components/translate/context.h"
#include "web/components/imagetile.h"
#include "web/components/page_heading.h"
#include "web/site/tag_list.h"

namespace site {

namespace {

// Under the tag's label: how many pages it has, and its feed.
class About final : public html::ChildContent {
 public:
  explicit About(const TagPage::Tag& tag) : tag_(tag) {}

 private:
  void body(html::Out& out) const override {
    // This is the tag's whole count, not the number of tiles on this page of them.
    out << PageCount(tag_.pages);
    if (tag_.feed.empty()) return;
    out << R"( · <a class="hover:underline" type="application/atom+xml" href=")"
        << html::URL(tag_.feed) << R"(">)"
        << html::Text(translate::Text(out.context(), "tags.feed")) << R"(</a>)";
  }
  const TagPage::Tag& tag_;
};

}  // namespace

void TagPage::body(html::Out& out, const html::Component&) const {
  const components::Picture none;
  // The heading gets this object's address, and About itself refers to tag_, so both must last
  // until the output is written.
  const About about(tag_);
  out << html::WithChild(components::ImageTile(none),
                         components::PageHeading(html::Text(tag_.label),
                                                 components::PageHeading::Level::kH1, &about))
      << pages::Home(tiles_, nullptr, pager_);
}

}  // namespace site
