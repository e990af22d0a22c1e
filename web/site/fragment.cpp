/*
 * Writes the title, language links, optional search form and page, in that order.
 */
#include "web/site/fragment.h"

namespace site {

void Fragment::body(html::Out& out, const html::Component&) const {
  out << R"(<title>)" << title_ << R"(</title>)" << nav_;
  if (search_) out << *search_;
  out << page_;
}

}  // namespace site
