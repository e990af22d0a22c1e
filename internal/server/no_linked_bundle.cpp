#include "internal/server/carried_bundle.h"

// A build without QUILLFERN_SITE links no site in; sitegen may append one.
namespace server {

std::string_view LinkedBundle() {
  return {};
}

}  // namespace server
