#include "internal/components/page/source.h"

namespace page {

bool Source::ShowDeeper(const context::Context&, const Show&) const {
  return false;
}

}  // namespace page
