#include "web/site/pager.h"

#include <charconv>

#include "internal/components/translate/context.h"

namespace site {

namespace {

// The language's text with "{page}" and "{pages}" filled in, escaped, as
// it streams: a page of results rendered on request allocates nothing.
void WriteWhere(html::Out& out, std::string_view pattern, int page, int pages) {
  while (!pattern.empty()) {
    const std::size_t open = pattern.find('{');
    out << html::Text(pattern.substr(0, open));
    if (open == std::string_view::npos) return;
    pattern.remove_prefix(open);
    int value = 0;
    if (pattern.starts_with("{page}")) {
      value = page;
      pattern.remove_prefix(6);
    } else if (pattern.starts_with("{pages}")) {
      value = pages;
      pattern.remove_prefix(7);
    } else {
      out << html::Text("{");
      pattern.remove_prefix(1);
      continue;
    }
    char digits[12];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out << html::Text(std::string_view(digits, static_cast<std::size_t>(end - digits)));
  }
}

}  // namespace

// An empty span stands where a page has no neighbour, so that the count
// keeps its place in the middle.
void Pager::body(html::Out& out) const {
  const context::Context& ctx = out.context();
  out << R"(<nav aria-label=")" << html::Text(translate::Text(ctx, "tiles.label"))
      << R"(" class="flex items-center justify-between px-12 pt-8 text-white">)";
  if (previous_.empty())
    out << R"(<span></span>)";
  else
    out << R"(<a rel="prev" href=")" << html::URL(previous_) << R"(" class="hover:underline">)"
        << html::Text(translate::Text(ctx, "tiles.previous")) << R"(</a>)";
  out << R"(<span>)";
  WriteWhere(out, translate::Text(ctx, "tiles.page"), page_, pages_);
  out << R"(</span>)";
  if (next_.empty())
    out << R"(<span></span>)";
  else
    out << R"(<a rel="next" href=")" << html::URL(next_) << R"(" class="hover:underline">)"
        << html::Text(translate::Text(ctx, "tiles.next")) << R"(</a>)";
  out << R"(</nav>)";
}

}  // namespace site
