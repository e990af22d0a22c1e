/*
 * Maps each path in the asset tree to the absolute path of its source file on disk.
 */
#include "internal/sitebuild/read/tree_files.h"

namespace sitebuild {

namespace fs = std::filesystem;

TreeFiles SiteFiles(const Site& site, const Pictures& pictures) {
  TreeFiles tree;
  // Static files go in first, so a page's file at the same path replaces one.
  for (const std::string& f : site.static_files) tree[f] = {fs::absolute(site.dir / "static" / f)};
  for (const Site::PageFolder& page : site.pages) {
    for (const std::string& f : page.files) tree[page.uid + "/" + f] = {fs::absolute(page.dir / f)};
    for (const std::string& f : page.made)
      tree[page.uid + "/" + f] = {fs::absolute(pictures.file(page.uid, f))};
  }
  return tree;
}

}  // namespace sitebuild
