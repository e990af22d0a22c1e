#pragma once

#include <string_view>

#include "platform/html/component.h"

// What a document's head holds after its title.
namespace layouts {

// The icon, the stylesheet and the partial navigation script; in the
// development build also the script of its live reload (live_reload.h).
class Assets final : public html::ChildContent {
 private:
  void body(html::Out& out) const override;
};

// A site's head: the page's description (none when empty), the feed of its
// language (none when `feed` is empty) and the assets, set up for pages
// whose fragments carry their title and language links; with
// `live_reload`, the script of the development build's live reload
// (live_reload.h). The texts must outlive it.
class SiteHead final : public html::ChildContent {
 public:
  explicit SiteHead(html::Text description, std::string_view feed = {},
                    html::Text feed_title = html::Text(""), bool live_reload = false)
      : description_(description),
        feed_(feed),
        feed_title_(feed_title),
        live_reload_(live_reload) {}

 private:
  void body(html::Out& out) const override;
  html::Text description_;
  std::string_view feed_;  // "/de/feed.xml"
  html::Text feed_title_;
  bool live_reload_;
};

}  // namespace layouts
