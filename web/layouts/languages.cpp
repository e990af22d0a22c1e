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

// The page's address in `lang` without its leading "/", or the language's
// home page.
std::string LanguageLinks::DocPath(std::string_view lang) const {
  if (!doc_->every_language)
    for (const page::Translation& t : doc_->languages)
      if (t.lang == lang) return std::string(t.path.substr(1));
  return std::string(lang);
}

void LanguageLinks::body(html::Out& out) const {
  const context::Context& ctx = out.context();
  for (std::string_view lang : translate::SupportedLanguages(ctx)) {
    if (out.err()) return;
    std::string path;
    if (from_doc_)
      path = DocPath(lang);
    else if (doc_ && !doc_->has_language(lang))
      path = lang;
    else
      path = translate::PathForLang(ctx, lang, PathSegments(ctx));
    out << R"(<a href=")" << html::URL("/", path) << R"(" hreflang=")" << html::Text(lang)
        << R"(" data-no-translate class="text-white hover:underline uppercase">)"
        << html::Text(lang) << R"(</a>)";
  }
}

}  // namespace layouts
