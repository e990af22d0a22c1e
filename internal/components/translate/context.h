#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "internal/components/translate/resource.h"
#include "platform/context/context.h"

namespace translate {

// The key type of this package's request-context values. Being a type of its
// own, it never matches a key of another type, even one with the same text.
struct contextKey {
  std::string_view name;
  friend bool operator==(const contextKey&, const contextKey&) = default;
};
void DescribeContextKey(const contextKey& key, std::string& out);

// Holds a const Service*.
inline constexpr contextKey translationServiceKey{"translationService"};
// Holds the current language code as text.
inline constexpr contextKey languageKey{"language"};

// The current language code, or "" when the context holds none. The view
// lives as long as the request's context.
std::string_view Language(const context::Context& ctx);

// The supported language codes of the service in the context; empty, after an
// error line, when there is none.
Languages SupportedLanguages(const context::Context& ctx);

// The text under `key` in the current language; "" when the context holds no
// service or the service no such text.
std::string_view Text(const context::Context& ctx, std::string_view key);

// The path of the current page in language `lang`, without a leading "/":
// the request's path (templer::RequestPath) with its language prefix, when
// it has one, replaced by `lang`, cleaned lexically. Logs the path as
// received, in its segments. Without a service in the context the answer is
// the path as received alone, after an error line.
std::string PathForLang(const context::Context& ctx, std::string_view lang);

}  // namespace translate
