#pragma once

#include "platform/fs/tree.h"
#include "platform/http/handler.h"
#include "platform/http/mux.h"

namespace server {

// A file server over `tree`, the asset tree. In a site build its ".xml"
// files (the sitemap) are served as application/xml.
http::Handler assetServer(fs::Tree tree);

// One exact route per asset file on `mux`, in the order of a walk of the
// asset tree, all answered by one file server. Stops the process when the
// tree cannot be walked.
void registerStatic(http::ServeMux& mux);

}  // namespace server
