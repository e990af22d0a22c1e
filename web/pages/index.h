#pragma once

#include <utility>
#include <vector>

#include "internal/components/page/controller.h"
#include "platform/html/component.h"

namespace pages {

// The home page: one image tile per page, in list order, each with the page's
// title linking to the page.
class Home final : public html::Template {
 public:
  explicit Home(std::vector<page::PageHeader> pages) : pages_(std::move(pages)) {}

 private:
  void body(html::Out& out, const html::Component& child) const override;
  std::vector<page::PageHeader> pages_;
};

}  // namespace pages
