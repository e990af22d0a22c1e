#include "web/site/tag_links.h"

#include "internal/components/translate/context.h"

namespace site {

// A link's rel names what it leads to: a page of the pages with that tag.
void TagLinks::body(html::Out& out) const {
  out << R"(<ul class="flex gap-2 text-shadow-lg" aria-label=")"
      << html::Text(translate::Text(out.context(), "tags.title")) << R"(">)";
  for (const Link& l : links_)
    out << R"(<li><a class="hover:underline" rel="tag" href=")" << html::URL(l.href) << R"(">)"
        << html::Text(l.label) << R"(</a></li>)";
  out << R"(</ul>)";
}

}  // namespace site
