#pragma once

#include "platform/html/component.h"

namespace components {

// A page's title, centred over its tile, as a heading of the level its
// caller names: the sample's pages have it as a level-2 heading, a site's as
// the page's level-1 heading, with the page's dates under it where it has
// them, and under those its tags, a list of links. `title`'s text, `dates`
// and `tags` (null: none) must outlive it.
class PageHeading final : public html::ChildContent {
 public:
  enum class Level { kH1, kH2 };
  PageHeading(html::Text title, Level level, const html::Component* dates = nullptr,
              const html::Component* tags = nullptr)
      : title_(title), level_(level), dates_(dates), tags_(tags) {}

 private:
  void body(html::Out& out) const override;
  html::Text title_;
  Level level_;
  const html::Component* dates_;
  const html::Component* tags_;
};

}  // namespace components
