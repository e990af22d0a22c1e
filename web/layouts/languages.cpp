#include "web/layouts/languages.h"

#include <algorithm>
#include <memory_resource>
#include <string>
#include <vector>

#include "internal/components/translate/context.h"
#include "internal/templer/middleware.h"

namespace layouts {

namespace {

// The request path as received split at every "/", empty pieces included;
// the pieces live in the request's arena.
std::pmr::vector<std::string_view> PathSegments(const context::Context& ctx) {
  std::string_view path = templer::Path(ctx);
  std::pmr::vector<std::string_view> pp(&ctx.arena());
  pp.reserve(std::count(path.begin(), path.end(), '/') + 1);
  for (std::size_t slash; (slash = path.find('/')) != std::string_view::npos;) {
    pp.push_back(path.substr(0, slash));
    path.remove_prefix(slash + 1);
  }
  pp.push_back(path);
  return pp;
}

}  // namespace

void LanguageLinks::body(html::Out& out) const {
  const context::Context& ctx = out.context();
  for (std::string_view lang : translate::SupportedLanguages(ctx)) {
    if (out.err()) return;
    std::string path = translate::PathForLang(ctx, lang, PathSegments(ctx));
    if (doc_ && !doc_->has_language(lang)) path = lang;
    out << R"(<a href=")" << html::URL("/", path) << R"(" hreflang=")" << html::Text(lang)
        << R"(" data-no-translate class="text-white hover:underline uppercase">)"
        << html::Text(lang) << R"(</a>)";
  }
}

}  // namespace layouts
