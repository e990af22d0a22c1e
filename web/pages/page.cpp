#include "web/pages/page.h"

#include "web/components/imagetile.h"
#include "web/pages/parts.h"

namespace pages {

// The Content is trusted markup from the page source, so it goes in raw.
void ContentPage::body(html::Out& out, const html::Component&) const {
  using components::ImageTile;
  const bool site = !content_.Link.empty();
  const detail::PageHeading heading(
      site ? html::Text::Escaped(content_.Title) : html::Text(content_.Title), site);
  if (site)
    out << html::WithChild(ImageTile(content_.Cover, content_.CoverAlt, ImageTile::Fetch::kFirst),
                           heading);
  else
    out << html::WithChild(ImageTile(components::kPlaceholderImage), heading);
  out << detail::Column(html::Raw(content_.Content));
}

}  // namespace pages
