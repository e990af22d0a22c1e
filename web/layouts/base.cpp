/*
 * Writes the whole document in one pass, from the doctype to the closing tag, with the parts of
 * doc_ in the head and header and the child in main.
 */
#include "web/layouts/base.h"

#include "internal/components/translate/context.h"

namespace layouts {

void Base::body(html::Out& out, const html::Component& child) const {
  out << R"(<!doctype html><html lang=")" << html::Text(translate::Language(out.context()))
      << R"(">)"
      << R"(<head>)"
      << R"(<meta charset="UTF-8">)"
      << R"(<meta name="viewport" content="width=device-width, initial-scale=1.0">)"
      << R"(<title>)" << doc_.title << R"(</title>)" << doc_.head << R"(</head>)"
      << R"(<body class="bg-black dark" hx-boost="true" hx-target="main">)"
      << R"(<header class="fixed z-50 mix-blend-difference p-1 w-full flex justify-between items-start">)"
      << R"(<a class="text-white text-2xl" href="/">)" << doc_.name << R"(</a>)";
  // The search form is optional and held by pointer, so null has to be checked before it is
  // dereferenced.
  if (doc_.search) out << *doc_.search;
  out << doc_.nav << R"(</header>)"
      << R"(<main class="text-white">)" << child << R"(</main>)"
      << R"(</body>)"
      << R"(</html>)";
}

}  // namespace layouts
