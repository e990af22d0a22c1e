#pragma once

#include "platform/html/component.h"
#include "web/components/page_heading.h"
#include "web/components/picture.h"

namespace pages {

// A content page: an image tile with the page's title, then the page's body
// in a column styled as prose.
class ContentPage final : public html::Template {
 public:
  struct Content {
    html::Text title;
    components::PageHeading::Level heading;
    const components::Picture* picture;      // what fills the tile
    const html::Component* body;             // trusted markup, as html::Raw
    const html::Component* dates = nullptr;  // under the title (site/dates.h)
    const html::Component* tags = nullptr;   // under those (site/tag_links.h)
  };
  // What `content` refers to must outlive the component.
  explicit ContentPage(const Content& content) : content_(content) {}

 private:
  void body(html::Out& out, const html::Component& child) const override;
  Content content_;
};

}  // namespace pages
