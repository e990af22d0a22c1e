#pragma once

#include "platform/html/component.h"

// What a document's head holds after its title.
namespace layouts {

// The icon, the stylesheet and the partial navigation script.
class Assets final : public html::ChildContent {
 private:
  void body(html::Out& out) const override;
};

// A site's head: the page's description (none when empty) and the assets,
// set up for pages whose fragments carry their title and language links.
class SiteHead final : public html::ChildContent {
 public:
  explicit SiteHead(html::Text description) : description_(description) {}

 private:
  void body(html::Out& out) const override;
  html::Text description_;
};

}  // namespace layouts
