#include "web/layouts/base.h"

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

void Base::body(html::Out& out, const html::Component& child) const {
  const context::Context& ctx = out.context();
  out << R"(<!doctype html><html lang=")" << html::Text(translate::Language(ctx)) << R"(">)"
      << R"(<head>)"
      << R"(<meta charset="UTF-8">)"
      << R"(<meta name="viewport" content="width=device-width, initial-scale=1.0">)"
      << R"(<title>)" << html::Text(title_) << R"(</title>)"
      << R"(<link rel="icon" type="image/png" href="/favicon.png">)"
      << R"(<link href="/css/output.css" rel="stylesheet">)"
      << R"(<script src="/js/htmx.min.js"></script>)"
      << R"(</head>)"
      << R"(<body class="bg-black dark" hx-boost="true" hx-target="main">)"
      << R"(<header class="fixed z-50 mix-blend-difference p-1 w-full flex justify-between items-start">)"
      << R"(<a class="text-white text-2xl" href="/">quillfern</a>)"
      << R"(<nav class="flex gap-2 p-2">)";
  for (std::string_view lang : translate::SupportedLanguages(ctx)) {
    if (out.err()) return;
    const std::string path = translate::PathForLang(ctx, lang, PathSegments(ctx));
    out << R"(<a href=")" << html::URL("/", path) << R"(" hreflang=")" << html::Text(lang)
        << R"(" data-no-translate class="text-white hover:underline uppercase">)"
        << html::Text(lang) << R"(</a>)";
  }
  out << R"(</nav>)"
      << R"(</header>)"
      << R"(<main class="text-white">)" << child << R"(</main>)"
      << R"(</body>)"
      << R"(</html>)";
}

}  // namespace layouts
