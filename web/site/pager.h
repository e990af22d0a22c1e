#pragma once

#include <string_view>

#include "platform/html/component.h"

namespace site {

// The links between the pages of the home page's tiles: to the page before
// and the one after (rel="prev" and "next"), and which page of how many
// this one is, in the language of the render.
class Pager final : public html::ChildContent {
 public:
  // `previous` and `next` ("" where there is none) must outlive it.
  Pager(std::string_view previous, std::string_view next, int page, int pages)
      : previous_(previous), next_(next), page_(page), pages_(pages) {}

 private:
  void body(html::Out& out) const override;
  std::string_view previous_, next_;
  int page_, pages_;
};

}  // namespace site
