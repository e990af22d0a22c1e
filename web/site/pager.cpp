#include "web/site/pager.h"

#include <string>

#include "internal/components/translate/context.h"

namespace site {

namespace {

void Replace(std::string& text, std::string_view name, int value) {
  if (const std::size_t at = text.find(name); at != std::string::npos)
    text.replace(at, name.size(), std::to_string(value));
}

}  // namespace

// An empty span stands where a page has no neighbour, so that the count
// keeps its place in the middle.
void Pager::body(html::Out& out) const {
  const context::Context& ctx = out.context();
  std::string where(translate::Text(ctx, "tiles.page"));
  Replace(where, "{page}", page_);
  Replace(where, "{pages}", pages_);
  out << R"(<nav aria-label=")" << html::Text(translate::Text(ctx, "tiles.label"))
      << R"(" class="flex items-center justify-between px-12 pt-8 text-white">)";
  if (previous_.empty())
    out << R"(<span></span>)";
  else
    out << R"(<a rel="prev" href=")" << html::URL(previous_) << R"(" class="hover:underline">)"
        << html::Text(translate::Text(ctx, "tiles.previous")) << R"(</a>)";
  out << R"(<span>)" << html::Text(where) << R"(</span>)";
  if (next_.empty())
    out << R"(<span></span>)";
  else
    out << R"(<a rel="next" href=")" << html::URL(next_) << R"(" class="hover:underline">)"
        << html::Text(translate::Text(ctx, "tiles.next")) << R"(</a>)";
  out << R"(</nav>)";
}

}  // namespace site
