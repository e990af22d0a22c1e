/*
 * Finds a pair's composition by binary search, so the table must be sorted by first, then second,
 * as the comparator orders it.
 */
#include "platform/text/compose.h"

#include <algorithm>
#include <iterator>

namespace text {

namespace {

struct Composition {
  char32_t first, second, composed;
};

constexpr Composition kCompositions[] = {
#include "platform/text/compositions.inc"
};

}  // namespace

char32_t Compose(char32_t first, char32_t second) {
  const Composition* it = std::lower_bound(
      std::begin(kCompositions), std::end(kCompositions), Composition{first, second, 0},
      [](const Composition& a, const Composition& b) {
        return a.first != b.first ? a.first < b.first : a.second < b.second;
      });
  // lower_bound stops at the first entry not below the pair, which may be another pair, so both
  // halves are compared again.
  return it != std::end(kCompositions) && it->first == first && it->second == second ? it->composed
                                                                                     : 0;
}

}  // namespace text
