/*
 * Writes the day of publication and, after a comma and a translated word, the day of the update.
 */
#include "web/site/dates.h"

#include "internal/components/translate/context.h"

namespace site {

namespace {

void WriteDay(html::Out& out, const Dates::Day& day) {
  out << R"(<time datetime=")" << html::Text(day.iso) << R"(">)" << html::Text(day.text)
      << R"(</time>)";
}

}  // namespace

void Dates::body(html::Out& out) const {
  WriteDay(out, published_);
  // Only iso decides: an update with a text but no iso is left out.
  if (updated_.iso.empty()) return;
  out << R"(, )" << html::Text(translate::Text(out.context(), "date.updated")) << R"( )";
  WriteDay(out, updated_);
}

}  // namespace site
