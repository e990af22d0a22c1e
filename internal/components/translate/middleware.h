#pragma once

// The language-prefix middleware, Service::Middleware (declared with the
// service in resource.h). For a path whose first segment is a supported code
// it records the code and the path under it in the request's record
// (templer::RequestPath), stores the service and the code in the context
// (see context.h) and calls `next` with the path under the prefix in the
// request's URL record, where the routes below match it; any
// other request is redirected (302) to the same path under the language the
// Accept-Language header names first, or the default.

#include "internal/components/translate/context.h"
#include "internal/components/translate/resource.h"
