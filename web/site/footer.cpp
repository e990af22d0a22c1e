/*
 * Streams the page first, then the footer; without links the footer still appears, around an empty
 * list.
 */
#include "web/site/footer.h"

namespace site {

void WithFooter::body(html::Out& out) const {
  out << page_ << R"(<footer class="flex justify-center bg-black p-2"><ul class="flex gap-2 p-2">)";
  for (const Link& l : links_)
    out << R"(<li><a class="p-2 text-white hover:underline" href=")" << l.href << R"(">)" << l.title
        << R"(</a></li>)";
  out << R"(</ul></footer>)";
}

}  // namespace site
