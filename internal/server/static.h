#pragma once

#include "platform/fs/tree.h"
#include "platform/http/handler.h"
#include "platform/http/mux.h"

namespace server {

// A file server over `tree`, the asset tree, which must outlive it; its
// ".xml" files (a site's sitemap) are served as application/xml.
http::Handler assetServer(const fs::Tree& tree);

// One exact route per file of the asset tree `tree` on `mux`, in the order
// of a walk of the tree, all answered by one file server. Stops the process
// when the tree cannot be walked.
void registerStatic(http::ServeMux& mux, const fs::Tree& tree);

}  // namespace server
