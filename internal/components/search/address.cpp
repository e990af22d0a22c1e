/*
 * Picks the search path; any language but German gets "/search".
 */
#include "internal/components/search/address.h"

namespace search {

std::string_view SearchPath(Language lang) {
  return lang == Language::kGerman ? "/suche" : "/search";
}

}  // namespace search
