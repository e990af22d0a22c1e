#pragma once

#include "internal/components/page/bundle.h"
#include "internal/components/page/source.h"

namespace page {

// A site's page source: the answers that cmd/sitegen rendered when the site
// was built, from its bundle, in the request's language; an address without
// a page in that language is answered by the page that says so (404).
class SiteSource final : public Source {
 public:
  // `bundle` must outlive the source.
  explicit SiteSource(const Bundle& bundle) : bundle_(bundle) {}

  // A language the site was not built with (a server of another version
  // than its sitegen) is an error of the source.
  base::Error ShowHome(const context::Context& ctx, const Show& show) const override;
  base::Error ShowPage(const context::Context& ctx, std::string_view uid,
                       const Show& show) const override;
  // Every site answers them: a number past its last page of tiles, in a
  // language with fewer pages, says there is no such page.
  bool AnswersTilePages() const override { return true; }
  base::Error ShowTilePage(const context::Context& ctx, std::string_view number,
                           const Show& show) const override;

 private:
  const Bundle& bundle_;
};

}  // namespace page
