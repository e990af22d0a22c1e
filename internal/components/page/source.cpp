/*
 * Gives sources without tile pages a default that fails without calling `show`.
 */
#include "internal/components/page/source.h"

namespace page {

base::Error Source::ShowTilePage(const context::Context&, std::string_view, const Show&) const {
  return base::Error::Text("this page source has no pages of tiles");
}

}  // namespace page
