#pragma once

#include "platform/html/component.h"
#include "web/layouts/head.h"
#include "web/layouts/languages.h"

namespace layouts {

// What the base layout shows around a page: the document's title, the
// site's name in the header, what the head holds after the title, the
// header's language links and, for a site's pages, its search form. The
// components must outlive the render.
struct Document {
  Document(html::Text title, html::Text name, const Head& head, const LanguageLinks& nav)
      : title(title), name(name), head(head), nav(nav) {}

  html::Text title;
  html::Text name;
  const Head& head;
  const LanguageLinks& nav;
  const html::Component* search = nullptr;  // between the name and the links; none for the sample
};

}  // namespace layouts
