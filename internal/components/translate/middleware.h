#pragma once

// The language-prefix middleware, Service::Middleware (declared with the
// service in resource.h). For a path whose first segment is a supported code
// it removes that segment from the request's shared URL record, stores the
// service and the code in the context (see context.h) and calls `next`; any
// other request is redirected (302) to the same path under the language the
// Accept-Language header names first, or the default.

#include "internal/components/translate/context.h"
#include "internal/components/translate/resource.h"
