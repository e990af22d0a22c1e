#pragma once

#include <deque>
#include <memory>
#include <span>

#include "internal/components/page/bundle.h"
#include "internal/components/page/sample.h"
#include "internal/components/page/site_source.h"
#include "internal/components/page/source.h"
#include "internal/handlers/handlesearch/searches.h"
#include "platform/fs/tree.h"
#include "platform/fs/tree_builder.h"

namespace server {

// What the server answers with: the built-in sample's pages and the asset
// tree, or, when the executable carries a site bundle, the site's pages, its
// search and its files over the built-in assets. Made once at start-up; read-only
// after that.
class Content {
 public:
  // The one choice between the sample and a site. A bundle that is not
  // whole stops the process (status 1) after an error line that says what
  // is wrong: a server never serves half a site, nor the sample in its place.
  static std::shared_ptr<const Content> Load();

  const page::Source& pages() const { return *pages_; }
  const fs::Tree& assets() const { return assets_; }
  // A site's search in each language it has one in; none for the sample.
  const std::deque<handlesearch::Search>& searches() const { return searches_; }
  // A site's old addresses of its pages; none for the sample.
  std::span<const page::Bundle::Alias> aliases() const {
    if (!bundle_) return {};
    return bundle_->aliases();
  }

 private:
  Content() = default;

  page::Sample sample_;
  std::unique_ptr<const page::Bundle> bundle_;
  std::unique_ptr<page::SiteSource> site_;
  std::deque<handlesearch::Search> searches_;
  fs::TreeBuilder tree_;
  const page::Source* pages_ = &sample_;
  fs::Tree assets_;
};

}  // namespace server
