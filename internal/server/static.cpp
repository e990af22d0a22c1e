#include "internal/server/static.h"

#include <cstdlib>
#include <string>

#include "platform/http/fileserver.h"
#include "platform/http/mimetype.h"
#include "platform/http/url.h"
#include "platform/log/log.h"

namespace server {

// The built-in assets hold no ".xml" file; a site's sitemap is one.
http::Handler assetServer(const fs::Tree& tree) {
  static const http::MimeTypes types = [] {
    http::MimeTypes t = http::HostMimeTypes();
    t.set(".xml", "application/xml");
    return t;
  }();
  return http::FileServer(tree, types);
}

// A route is the file's path escaped, so that a name holding "%", "{" or a
// space (a site's own files may) stands for itself in the pattern.
void registerStatic(http::ServeMux& mux, const fs::Tree& tree) {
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
