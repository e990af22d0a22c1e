#include "internal/components/page/site.h"

#include <algorithm>

namespace page {

namespace {

// The element of a span sorted by `key` whose key is `want`, or null.
template <class T, class Key>
const T* Lookup(std::span<const T> sorted, std::string_view want, Key key) {
  auto it = std::lower_bound(sorted.begin(), sorted.end(), want,
                             [&](const T& e, std::string_view w) { return key(e) < w; });
  return it != sorted.end() && key(*it) == want ? &*it : nullptr;
}

}  // namespace

const Translation* SitePage::in(std::string_view lang) const {
  return Lookup(translations, lang, [](const Translation& t) { return t.lang; });
}

const SitePage* Site::find(std::string_view uid) const {
  return Lookup(pages, uid, [](const SitePage& p) { return p.uid; });
}

const SiteHome* Site::home(std::string_view lang) const {
  return Lookup(homes, lang, [](const SiteHome& h) { return h.lang; });
}

}  // namespace page
