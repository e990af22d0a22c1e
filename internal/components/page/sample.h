#pragma once

#include "internal/components/page/controller.h"
#include "internal/components/page/source.h"

namespace page {

// The built-in page source: the sample's records (Service) in the page
// templates, rendered on request. Every address under a language is a page.
class Sample final : public Source {
 public:
  base::Error ShowHome(const context::Context& ctx, const Show& show) const override;
  base::Error ShowPage(const context::Context& ctx, std::string_view uid,
                       const Show& show) const override;

 private:
  Service records_;
};

}  // namespace page
