/*
 * Narrows the embedded tree to its "static" folder, or prints the error and exits.
 */
#include "web/resource.h"

#include <cstdio>
#include <cstdlib>

namespace web {

fs::Tree GetStaticFS() {
  fs::Tree tree;
  if (base::Error err = Static().sub("static", tree)) {
    std::fprintf(stderr, "%s\n", err.message().c_str());
    std::exit(1);
  }
  return tree;
}

}  // namespace web
