#pragma once

#include <utility>

#include "internal/components/page/controller.h"
#include "platform/html/component.h"

namespace pages {

// A content page: an image tile with the page's title, then the page's body
// in a column styled as prose.
class ContentPage final : public html::Template {
 public:
  explicit ContentPage(page::Page content) : content_(std::move(content)) {}

 private:
  void body(html::Out& out, const html::Component& child) const override;
  page::Page content_;
};

}  // namespace pages
