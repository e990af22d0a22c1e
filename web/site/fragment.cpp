#include "web/site/fragment.h"

namespace site {

void Fragment::body(html::Out& out, const html::Component&) const {
  out << R"(<title>)" << title_ << R"(</title>)" << nav_ << page_;
}

}  // namespace site
