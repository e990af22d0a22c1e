#include "web/pages/parts.h"

namespace pages::detail {

void Column::body(html::Out& out) const {
  out << R"(<div class="flex items-start justify-center pt-8 bg-black min-h-screen px-12">)"
      << R"(<section class="max-w-6xl w-full prose prose-invert text-justify">)" << text_
      << R"(</section>)"
      << R"(</div>)";
}

// Twice the column's top padding, so that the header stays clear of it.
void Intro::body(html::Out& out) const {
  out << R"(<div class="flex items-start justify-center pt-8 bg-black px-12">)"
      << R"(<section class="max-w-6xl w-full prose prose-invert text-justify pt-8">)" << text_
      << R"(</section>)"
      << R"(</div>)";
}

}  // namespace pages::detail
