#include "internal/server/static.h"

#include <cstdlib>
#include <string>

#include "internal/components/page/site.h"
#include "platform/http/fileserver.h"
#include "platform/http/mimetype.h"
#include "platform/http/url.h"
#include "platform/log/log.h"
#include "web/resource.h"

namespace server {

http::Handler assetServer(fs::Tree tree) {
  if (!page::CompiledSite()) return http::FileServer(tree);
  static const http::MimeTypes types = [] {
    http::MimeTypes t = http::HostMimeTypes();
    t.set(".xml", "application/xml");
    return t;
  }();
  return http::FileServer(tree, types);
}

// A route is the file's path escaped, so that a name holding "%", "{" or a
// space (a site's own files may) stands for itself in the pattern.
void registerStatic(http::ServeMux& mux) {
  fs::Tree tree = web::GetStaticFS();
  http::Handler files = assetServer(tree);
  base::Error err = tree.walk(
      [&](std::string_view path, const fs::Node& node, const base::Error& walk_err) -> base::Error {
        if (walk_err) return walk_err;
        if (node.dir) return {};
        std::string route = "/" + std::string(path);
        logging::Info("registering file", {logging::String("path", route)});
        std::string pattern;
        http::EscapePath(route, pattern);
        mux.handle(pattern, files);
        return {};
      });
  if (err) {
    logging::Error("could not register static files", {logging::Err("err", err)});
    std::exit(1);
  }
}

}  // namespace server
