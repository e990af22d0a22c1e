#pragma once

#include "platform/html/component.h"

namespace layouts {

// What the base layout shows around a page: the document's title, the
// site's name in the header, what the head holds after the title (the
// stylesheet, the script and what else the page needs) and the header's
// language links with the nav element around them. The components must
// outlive the render.
struct Document {
  Document(html::Text title, html::Text name, const html::Component& head,
           const html::Component& nav)
      : title(title), name(name), head(head), nav(nav) {}

  html::Text title;
  html::Text name;
  const html::Component& head;
  const html::Component& nav;
};

}  // namespace layouts
