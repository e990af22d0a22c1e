#pragma once

#include <cstddef>
#include <functional>
#include <iterator>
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

// The supported language codes: a view of the keys of a service's
// translations, so asking for them copies and allocates nothing.
class Languages {
  using Map = std::map<std::string, Translations, std::less<>>;

 public:
  class iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = std::string_view;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = std::string_view;
    iterator() = default;
    explicit iterator(Map::const_iterator it) : it_(it) {}
    std::string_view operator*() const { return it_->first; }
    iterator& operator++() {
      ++it_;
      return *this;
    }
    iterator operator++(int) {
      iterator old = *this;
      ++it_;
      return old;
    }
    friend bool operator==(const iterator&, const iterator&) = default;

   private:
    Map::const_iterator it_;
  };

  Languages() = default;  // none
  explicit Languages(const Map& m) : map_(&m) {}
  iterator begin() const { return iterator(map_ ? map_->begin() : Map::const_iterator()); }
  iterator end() const { return iterator(map_ ? map_->end() : Map::const_iterator()); }
  bool empty() const { return !map_ || map_->empty(); }
  std::size_t size() const { return map_ ? map_->size() : 0; }

 private:
  const Map* map_ = nullptr;
};

// The language service: the supported languages (the keys of `translations`)
// and the default one. Built once by New and never changed afterwards, so
// every request thread may read it without a lock.
class Service : public std::enable_shared_from_this<Service> {
 public:
  const std::string& DefaultLanguage() const { return defaultLanguage; }

  // Every supported language code once, in no promised order.
  Languages SupportedLanguages() const { return Languages(translations); }

  // The text under `key` in language `lang`, or "" when there is none.
  std::string_view Text(std::string_view lang, std::string_view key) const;

  // The language-prefix middleware around `next`. The returned handler keeps
  // the service alive.
  http::Handler Middleware(http::Handler next) const;

 private:
  friend std::shared_ptr<const Service> New();
  friend class ServiceTestPeer;
  friend std::string PathForLang(const context::Context& ctx, std::string_view lang);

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
