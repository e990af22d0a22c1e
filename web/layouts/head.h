#pragma once

#include "platform/html/component.h"

// What a document's head holds after its title.
namespace layouts {

// The icon, the stylesheet and the partial navigation script; in the
// development build also the script of its live reload (live_reload.h).
class Assets final : public html::ChildContent {
 private:
  void body(html::Out& out) const override;
};

// A site's head: the page's description (none when empty) and the assets,
// set up for pages whose fragments carry their title and language links;
// with `live_reload`, the script of the development build's live reload
// (live_reload.h).
class SiteHead final : public html::ChildContent {
 public:
  explicit SiteHead(html::Text description, bool live_reload = false)
      : description_(description), live_reload_(live_reload) {}

 private:
  void body(html::Out& out) const override;
  html::Text description_;
  bool live_reload_;
};

}  // namespace layouts
