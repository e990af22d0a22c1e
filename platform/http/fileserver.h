#pragma once

#include "platform/fs/tree.h"
#include "platform/http/handler.h"
#include "platform/http/mimetype.h"

namespace http {

// A handler that serves a read-only file tree; the request path names an
// entry from the tree's top. Files are answered with their bytes (content
// type: the file's own, else by extension or sniffing; byte ranges,
// conditional requests; no
// validators), folders with their index.html or an HTML listing. A path
// ending in "/index.html", and a folder asked for without its trailing "/",
// are redirected relatively. Each call makes a server of its own.
//
// The content types come from HostMimeTypes(), which the first call reads.
Handler FileServer(fs::Tree tree);

// The same with a table of content types, which must outlive the handler.
Handler FileServer(fs::Tree tree, const MimeTypes& types);

}  // namespace http
