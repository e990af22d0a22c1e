/*
 * Joins the built-in stylesheet and the site tool's own styles into one text.
 */
#include "internal/sitebuild/render/stylesheet.h"

#include "platform/fs/tree.h"
#include "web/resource.h"

namespace sitebuild {

// internal/sitebuild/style, compiled into the tool.
const fs::Tree& StyleFiles();

namespace {

std::string_view File(const fs::Tree& tree, std::string_view path) {
  const fs::Node* node = nullptr;
  // open() returns an error that is true on failure. A file that cannot be opened adds nothing to
  // the stylesheet and is not reported.
  if (tree.open(path, node) || !node) return {};
  return node->data;
}

}  // namespace

std::string SiteStylesheet() {
  std::string css(File(web::GetStaticFS(), "css/output.css"));
  // Keeps the next file off the last line of this one. The order counts too: of equally specific
  // rules the later wins.
  css += '\n';
  css += File(StyleFiles(), "style/highlight.css");
  css += File(StyleFiles(), "style/search.css");
  return css;
}

}  // namespace sitebuild
