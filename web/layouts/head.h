#pragma once

#include <string_view>

#include "platform/html/component.h"

namespace layouts {

// What a document's head holds after its title: the icon, the stylesheet and
// the partial navigation script. The sample's pages have these alone (and,
// in the development build, the script of its live reload: live_reload.h);
// a site's pages have more, set up for fragments that carry their title and
// language links and for the answers of addresses without a page.
class Head final : public html::ChildContent {
 public:
  // What a site's pages add. The texts and components must outlive the head.
  struct Site {
    html::Text description = html::Text("");  // none when empty
    std::string_view feed;                    // "/de/feed.xml"; none when empty
    html::Text feed_title = html::Text("");
    bool live_reload = false;  // the development build's (live_reload.h)
    // A page's own feed besides the language's: a tag's,
    // "/de/tags/gaerten/feed.xml"; none when empty.
    std::string_view own_feed = {};
    html::Text own_feed_title = html::Text("");
    // The fields for a link to the page shown elsewhere (site/shared_fields.h);
    // null: none.
    const html::Component* shared = nullptr;
  };

  // The sample's head.
  Head() = default;
  // A site's head.
  explicit Head(const Site& site) : site_(site), for_site_(true) {}

 private:
  void body(html::Out& out) const override;
  Site site_;
  bool for_site_ = false;
};

}  // namespace layouts
