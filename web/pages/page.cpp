/*
 * Renders the heading as the child of the image tile, then the body in its column; the temporaries
 * live until the whole statement ends.
 */
#include "web/pages/page.h"

#include "web/components/imagetile.h"
#include "web/pages/parts.h"

namespace pages {

void ContentPage::body(html::Out& out, const html::Component&) const {
  out << html::WithChild(components::ImageTile(*content_.picture),
                         components::PageHeading(content_.title, content_.heading, content_.dates,
                                                 content_.tags))
      << detail::Column(*content_.body);
}

}  // namespace pages
