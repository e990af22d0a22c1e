#include "internal/server/static.h"

#include <cstdlib>
#include <string>

#include "platform/http/fileserver.h"
#include "platform/log/log.h"
#include "web/resource.h"

namespace server {

void registerStatic(http::ServeMux& mux) {
  fs::Tree tree = web::GetStaticFS();
  http::Handler files = http::FileServer(tree);
  base::Error err = tree.walk(
      [&](std::string_view path, const fs::Node& node, const base::Error& walk_err) -> base::Error {
        if (walk_err) return walk_err;
        if (node.dir) return {};
        std::string route = "/" + std::string(path);
        logging::Info("registering file", {logging::String("path", route)});
        mux.handle(route, files);
        return {};
      });
  if (err) {
    logging::Error("could not register static files", {logging::Err("err", err)});
    std::exit(1);
  }
}

}  // namespace server
