#include "web/site/section_heading.h"

namespace site {

// The link is "#", in the text's style for links. The heading's scroll
// margin keeps it clear of the fixed header when the page is scrolled to it;
// a style of its own, since the stylesheet is the sample's too and stays as
// it is.
void SectionHeading::body(html::Out& out) const {
  switch (level_) {
    case 2:
      out << R"(<h2 id=")";
      break;
    case 3:
      out << R"(<h3 id=")";
      break;
    default:
      out << R"(<h4 id=")";
  }
  out << html::Text(id_) << R"(" style="scroll-margin-top:3rem">)" << text_ << R"( <a href=")"
      << html::URL("#", id_) << R"(")";
  if (!label_.empty()) out << R"( aria-label=")" << html::Text(label_) << R"(")";
  out << R"(>#</a>)";
  switch (level_) {
    case 2:
      out << R"(</h2>)";
      break;
    case 3:
      out << R"(</h3>)";
      break;
    default:
      out << R"(</h4>)";
  }
}

}  // namespace site
