#pragma once

#include <string_view>

#include "internal/components/search/terms.h"

namespace search {

// Where a language's search answers, under its prefix: "/suche" in German,
// "/search" in English. The names are reserved: no page of a site takes them.
std::string_view SearchPath(Language lang);

}  // namespace search
