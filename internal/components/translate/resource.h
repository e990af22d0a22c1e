#pragma once

#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/context/context.h"
#include "platform/http/handler.h"

namespace translate {

// Text key to translated text, for one language.
using Translations = std::map<std::string, std::string, std::less<>>;

// The language service: the supported languages (the keys of `translations`)
// and the default one. Built once by New and never changed afterwards, so
// every request thread may read it without a lock.
class Service : public std::enable_shared_from_this<Service> {
 public:
  const std::string& DefaultLanguage() const { return defaultLanguage; }

  // Every supported language code once, in no promised order. The views point
  // into the service.
  std::vector<std::string_view> SupportedLanguages() const;

  // The language-prefix middleware around `next`. The returned handler keeps
  // the service alive.
  http::Handler Middleware(http::Handler next) const;

 private:
  friend std::shared_ptr<const Service> New();
  friend class ServiceTestPeer;
  friend std::string PathForLang(const context::Context& ctx, std::string_view lang,
                                 std::span<const std::string_view> pp);

  Service() = default;

  // The supported code an Accept-Language value names first, else the
  // default. The result points into the service.
  std::string_view detectLanguage(std::string_view header) const;
  // The key of `translations` equal to `code`, or null.
  const std::string* find(std::string_view code) const;

  std::map<std::string, Translations, std::less<>> translations;
  std::string defaultLanguage;
};

// A new language service with the site's languages, German as the default.
std::shared_ptr<const Service> New();

}  // namespace translate
