#include "internal/components/translate/context.h"

#include "platform/http/path.h"
#include "platform/log/log.h"

namespace translate {

namespace {

// Joins the non-empty elements with "/" and cleans the result lexically; ""
// when no element has text.
std::string clean_join(std::string_view first, std::span<const std::string_view> rest) {
  std::string joined;
  auto add = [&joined](std::string_view e) {
    if (e.empty()) return;
    if (!joined.empty()) joined.push_back('/');
    joined += e;
  };
  add(first);
  for (std::string_view e : rest) add(e);
  if (joined.empty()) return joined;
  return http::CleanPath(joined, http::TrailingSlash::kDrop);
}

const Service* service_of(const context::Context& ctx) {
  const Service* const* s = ctx.value<const Service*>(translationServiceKey);
  return s ? *s : nullptr;
}

}  // namespace

void DescribeContextKey(const contextKey& key, std::string& out) {
  out += "translate.contextKey(";
  out += key.name;
  out += ')';
}

std::string_view Language(const context::Context& ctx) {
  const std::string_view* lang = ctx.value<std::string_view>(languageKey);
  return lang ? *lang : std::string_view();
}

Languages SupportedLanguages(const context::Context& ctx) {
  if (const Service* s = service_of(ctx)) return s->SupportedLanguages();
  logging::Error(
      "could not extract translation service from context for getting supported languages");
  return {};
}

std::string_view Text(const context::Context& ctx, std::string_view key) {
  const Service* s = service_of(ctx);
  return s ? s->Text(Language(ctx), key) : std::string_view();
}

std::string PathForLang(const context::Context& ctx, std::string_view lang,
                        std::span<const std::string_view> pp) {
  logging::Info("path for lang", {logging::List("path", pp)});
  if (const Service* s = service_of(ctx)) {
    if (!pp.empty() && s->find(pp.front())) pp = pp.subspan(1);
    return clean_join(lang, pp);
  }
  const std::string described = ctx.describe();
  logging::Error("could not extract translation service from context for translating path",
                 {logging::String("ctx", described), logging::List("path", pp)});
  return clean_join({}, pp);
}

}  // namespace translate
