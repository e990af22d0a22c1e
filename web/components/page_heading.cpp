#include "web/components/page_heading.h"

namespace components {

// With dates or tags the title and the lines under it stand centred one
// above the other; the direction is a style of its own, since the
// stylesheet is the sample's too and stays as it is.
void PageHeading::body(html::Out& out) const {
  if (dates_ || tags_) {
    out << R"(<div class="flex items-center justify-center h-full gap-2" style="flex-direction:column">)"
        << R"(<h1 class="text-3xl font-bold text-shadow-lg">)" << title_ << R"(</h1>)";
    if (dates_) out << R"(<p class="text-shadow-lg">)" << *dates_ << R"(</p>)";
    if (tags_) out << *tags_;
    out << R"(</div>)";
    return;
  }
  if (level_ == Level::kH1)
    out << R"(<h1 class="flex items-center justify-center h-full text-3xl font-bold  text-shadow-lg">)"
        << title_ << R"(</h1>)";
  else
    out << R"(<h2 class="flex items-center justify-center h-full text-3xl font-bold  text-shadow-lg">)"
        << title_ << R"(</h2>)";
}

}  // namespace components
