#pragma once

#include <span>

#include "platform/html/component.h"

namespace site {

// A page followed by the site's footer with the links of its menu. Both go
// into main, so that the fragment of a page in another language brings
// that language's footer along.
class WithFooter final : public html::ChildContent {
 public:
  struct Link {
    html::Text title;
    html::URL href;
  };
  // `page` and `links` must outlive the component.
  WithFooter(const html::Component& page, std::span<const Link> links)
      : page_(page), links_(links) {}

 private:
  void body(html::Out& out) const override;
  const html::Component& page_;
  std::span<const Link> links_;
};

}  // namespace site
