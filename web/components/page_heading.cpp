#include "web/components/page_heading.h"

namespace components {

// With dates the title and the line under it stand centred one above the
// other; the direction is a style of its own, since the stylesheet is the
// sample's too and stays as it is.
void PageHeading::body(html::Out& out) const {
  if (dates_) {
    out << R"(<div class="flex items-center justify-center h-full gap-2" style="flex-direction:column">)"
        << R"(<h1 class="text-3xl font-bold text-shadow-lg">)" << title_ << R"(</h1>)"
        << R"(<p class="text-shadow-lg">)" << *dates_ << R"(</p>)"
        << R"(</div>)";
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
