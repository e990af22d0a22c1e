#include "internal/server/aliases.h"

#include <string>

#include "platform/http/redirect.h"
#include "platform/http/url.h"
#include "platform/log/log.h"

namespace server {

// The path escaped, as the asset routes are, so that it stands for itself
// in the pattern; a path ending in "/" is no sub-tree here, but that one
// address alone.
void registerAliases(http::ServeMux& mux, std::span<const page::Bundle::Alias> aliases) {
  for (const page::Bundle::Alias& alias : aliases) {
    logging::Info("registering alias",
                  {logging::String("path", alias.path), logging::String("target", alias.target)});
    std::string pattern;
    http::EscapePath(alias.path, pattern);
    if (pattern.ends_with('/')) pattern += "{$}";
    mux.handle(pattern, [target = alias.target](http::ResponseWriter& w, const http::Request& r) {
      http::Redirect(w, r, target, 301);
    });
  }
}

}  // namespace server
