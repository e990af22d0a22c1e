/*
 * Writes the nav with one link per language, either from the links given at construction or from
 * the request's context while rendering.
 */
#include "web/layouts/languages.h"

#include <string>

#include "internal/components/translate/context.h"

namespace layouts {

namespace {

// The language code serves both as hreflang and as the visible label, which CSS puts in capitals.
void WriteLink(html::Out& out, html::URL href, std::string_view lang) {
  out << R"(<a href=")" << href << R"(" hreflang=")" << html::Text(lang)
      << R"(" data-no-translate class="text-white hover:underline uppercase">)" << html::Text(lang)
      << R"(</a>)";
}

}  // namespace

void LanguageLinks::body(html::Out& out) const {
  if (!known_)
    out << R"(<nav class="flex gap-2 p-2">)";
  else if (swap_)
    out << R"(<nav id="languages" hx-swap-oob="true" class="flex gap-2 p-2">)";
  else
    out << R"(<nav id="languages" class="flex gap-2 p-2">)";
  if (known_) {
    for (const Link& l : links_) WriteLink(out, html::URL(l.href), l.lang);
  } else {
    const context::Context& ctx = out.context();
    for (std::string_view lang : translate::SupportedLanguages(ctx)) {
      // Once the output has failed, further paths would be looked up and logged for nothing.
      if (out.err()) return;
      const std::string path = translate::PathForLang(ctx, lang);
      WriteLink(out, html::URL("/", path), lang);
    }
  }
  out << R"(</nav>)";
}

}  // namespace layouts
