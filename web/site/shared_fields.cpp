/*
 * Writes a page's link preview as a run of meta elements, straight from the fields the component
 * was built with. Property writes and escapes one name and value; body decides which fields
 * appear, leaving out an empty description or a missing image.
 */
#include "web/site/shared_fields.h"

#include <string>

namespace site {

namespace {

void Property(html::Out& out, std::string_view name, std::string_view value) {
  out << R"(<meta property=")" << html::Text(name) << R"(" content=")" << html::Text(value)
      << R"(">)";
}

}  // namespace

void SharedFields::body(html::Out& out) const {
  // The published day alone decides this: without it, a modified day and tags are not written at
  // all.
  const bool article = !f_.published.empty();
  Property(out, "og:title", f_.title);
  if (!f_.description.empty()) Property(out, "og:description", f_.description);
  Property(out, "og:type", article ? "article" : "website");
  Property(out, "og:url", f_.url);
  Property(out, "og:site_name", f_.site_name);
  Property(out, "og:locale", f_.locale);
  for (std::string_view other : f_.alternates) Property(out, "og:locale:alternate", other);
  if (f_.image) {
    Property(out, "og:image", f_.image->url);
    Property(out, "og:image:width", std::to_string(f_.image->width));
    Property(out, "og:image:height", std::to_string(f_.image->height));
    if (!f_.image->alt.empty()) Property(out, "og:image:alt", f_.image->alt);
  }
  if (article) {
    Property(out, "article:published_time", f_.published);
    // An article without a modified day repeats its published one, so both times are present for
    // every article.
    Property(out, "article:modified_time", f_.modified.empty() ? f_.published : f_.modified);
    for (std::string_view tag : f_.tags) Property(out, "article:tag", tag);
  }
  if (f_.image)
    out << R"(<meta name="twitter:card" content="summary_large_image">)";
  else
    out << R"(<meta name="twitter:card" content="summary">)";
}

}  // namespace site
