#include "web/layouts/base.h"

#include "internal/components/translate/context.h"
#include "web/layouts/languages.h"

namespace layouts {

void Base::body(html::Out& out, const html::Component& child) const {
  const context::Context& ctx = out.context();
  out << R"(<!doctype html><html lang=")" << html::Text(translate::Language(ctx)) << R"(">)"
      << R"(<head>)"
      << R"(<meta charset="UTF-8">)"
      << R"(<meta name="viewport" content="width=device-width, initial-scale=1.0">)";
  if (doc_) {
    site_head(out);
  } else {
    out << R"(<title>)" << html::Text(title_) << R"(</title>)"
        << R"(<link rel="icon" type="image/png" href="/favicon.png">)"
        << R"(<link href="/css/output.css" rel="stylesheet">)"
        << R"(<script src="/js/htmx.min.js"></script>)";
  }
  out << R"(</head>)"
      << R"(<body class="bg-black dark" hx-boost="true" hx-target="main">)"
      << R"(<header class="fixed z-50 mix-blend-difference p-1 w-full flex justify-between items-start">)";
  if (doc_)
    out << R"(<a class="text-white text-2xl" href="/">)" << html::Text::Escaped(doc_->name)
        << R"(</a>)"
        << R"(<nav id="languages" class="flex gap-2 p-2">)";
  else
    out << R"(<a class="text-white text-2xl" href="/">quillfern</a>)"
        << R"(<nav class="flex gap-2 p-2">)";
  out << LanguageLinks(doc_) << R"(</nav>)"
      << R"(</header>)"
      << R"(<main class="text-white">)" << child << R"(</main>)"
      << R"(</body>)"
      << R"(</html>)";
}

// A site build's head. htmx swaps the answers for addresses without a page
// too (by default it drops 4xx answers) and, deferred, no longer holds up the
// first paint; the font of the page's text is fetched with the stylesheet,
// not after it; and after a swap or a step through the history the
// document's language follows the address, which always starts with it.
void Base::site_head(html::Out& out) const {
  out << DocumentTitle(*doc_);
  if (!doc_->description.empty())
    out << R"(<meta name="description" content=")" << html::Text::Escaped(doc_->description)
        << R"(">)";
  out << R"(<meta name="htmx-config" content='{"responseHandling":[{"code":"204","swap":false},)"
         R"({"code":"[23]..","swap":true},{"code":"404","swap":true},)"
         R"({"code":"[45]..","swap":false,"error":true}]}'>)"
      << R"(<link rel="preload" href="/fonts/Outfit-Latin-Variable.woff2" as="font" type="font/woff2" crossorigin>)"
      << R"(<link rel="icon" type="image/png" href="/favicon.png">)"
      << R"(<link href="/css/output.css" rel="stylesheet">)"
      << R"(<script src="/js/htmx.min.js" defer></script>)"
      << R"(<script>(()=>{const l=()=>{document.documentElement.lang=location.pathname.split("/")[1]};)"
         R"(document.addEventListener("htmx:afterSettle",l);)"
         R"(document.addEventListener("htmx:historyRestore",l)})()</script>)";
}

}  // namespace layouts
