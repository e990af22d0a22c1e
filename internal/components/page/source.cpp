/*
 * Defaults for a source without such pages: nothing is shown, and false or an error returned.
 */
#include "internal/components/page/source.h"

namespace page {

bool Source::ShowDeeper(const context::Context&, const Show&) const {
  return false;
}

base::Error Source::ShowMissing(const context::Context&, const Show&) const {
  return base::Error::Text("the source has no page for a missing page");
}

}  // namespace page
