/*
 * Answers questions about language and translation from what the request's context carries: the
 * translation service, the language and the recorded path. Where the service or language is
 * absent, the functions fall back to empty results, or to the path without a new prefix, rather
 * than fail.
 */
#include "internal/components/translate/context.h"

#include "internal/templer/middleware.h"
#include "platform/http/path.h"
#include "platform/log/log.h"

namespace translate {

namespace {

// `path` cleaned lexically, without a leading or a trailing "/"; "" when it
// is only slashes.
std::string clean_relative(std::string_view path) {
  const std::size_t from = path.find_first_not_of('/');
  // Besides giving "" for "" and "//", this keeps substr from throwing on npos.
  if (from == std::string_view::npos) return {};
  return http::CleanPath(path.substr(from), http::TrailingSlash::kDrop);
}

// Null both when the context has no such key and when the pointer stored under it is null.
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

// Gives "" without a service and logs nothing, unlike SupportedLanguages.
std::string_view Text(const context::Context& ctx, std::string_view key) {
  const Service* s = service_of(ctx);
  return s ? s->Text(Language(ctx), key) : std::string_view();
}

// Swaps the language prefix or adds one: for "en", both "de/garden" and "garden" become
// "en/garden". Without a service it cannot tell a language code from a page's name, so the path is
// only cleaned.
std::string PathForLang(const context::Context& ctx, std::string_view lang) {
  const std::string_view received = templer::Path(ctx);
  logging::Info("path for lang", {logging::Segments("path", received)});
  const Service* s = service_of(ctx);
  if (!s) {
    const std::string described = ctx.describe();
    logging::Error("could not extract translation service from context for translating path",
                   {logging::String("ctx", described), logging::Segments("path", received)});
    return clean_relative(received);
  }
  // What follows the first segment when that is a language code: the path
  // under the prefix, as the language-prefix middleware recorded it.
  std::string_view rest = received;
  // The recorded split wins; only without one is the first segment looked up as a language. A bare
  // "de" has no slash, so nothing remains and the result is just the new code.
  if (const templer::RequestPath* where = templer::Find(ctx); where && !where->lang.empty()) {
    rest = where->local;
  } else if (const std::size_t slash = received.find('/'); s->find(received.substr(0, slash))) {
    rest = slash == std::string_view::npos ? std::string_view() : received.substr(slash);
  }
  std::string joined(lang);
  joined += '/';
  // `rest` may begin with its own slash, as in "en//garden"; the cleaning below merges the two.
  joined += rest;
  return clean_relative(joined);
}

}  // namespace translate
