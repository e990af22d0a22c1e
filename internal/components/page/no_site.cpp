#include "internal/components/page/site.h"

// A build without QUILLFERN_SITE: the sample page source serves.
namespace page {

const Site* CompiledSite() {
  return nullptr;
}

}  // namespace page
