#pragma once

#include "platform/http/mux.h"

namespace server {

// One exact route per asset file on `mux`, in the order of a walk of the
// asset tree, all answered by one file server. Stops the process when the
// tree cannot be walked.
void registerStatic(http::ServeMux& mux);

}  // namespace server
