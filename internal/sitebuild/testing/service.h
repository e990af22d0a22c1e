#pragma once

#include <memory>

#include "internal/components/translate/resource.h"

namespace sitebuild::testing {

// The server's language service, made once for the tests of a run as the
// site tool makes it once.
inline const translate::Service& Service() {
  static const std::shared_ptr<const translate::Service> service = translate::New();
  return *service;
}

}  // namespace sitebuild::testing
