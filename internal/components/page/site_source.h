#pragma once

#include <span>
#include <string>
#include <vector>

#include "internal/components/page/bundle.h"
#include "internal/components/page/source.h"

namespace page {

// A site's page source: its table of addresses (bundle.h), rendered by
// cmd/sitegen when the site was built. Every address under a language is
// one lookup of the request's path in the request's language: its own row,
// else its folder's fallback (the page that says there is no such page).
class SiteSource final : public Source {
 public:
  // `bundle` must outlive the source.
  explicit SiteSource(const Bundle& bundle);

  // A language without a row for the address, not even a fallback (a
  // server of other languages than its sitegen's), is an error of the
  // source.
  base::Error ShowHome(const context::Context& ctx, const Show& show) const override;
  base::Error ShowPage(const context::Context& ctx, std::string_view uid,
                       const Show& show) const override;
  // The folders of the table's deeper rows: a pattern for each fallback
  // ("/page/{name}" for "/page/*") and for each row below no fallback.
  std::span<const std::string> DeeperPaths() const override { return deeper_; }
  bool ShowDeeper(const context::Context& ctx, const Show& show) const override;
  // The fallback of the language's addresses of one segment ("/*").
  base::Error ShowMissing(const context::Context& ctx, const Show& show) const override;
  // The table's pages outside the languages, each its one address.
  std::span<const std::string> OutsidePaths() const override { return outside_; }

 private:
  const Bundle::Row* find(const context::Context& ctx) const;
  base::Error show(const context::Context& ctx, const Show& show) const;

  const Bundle& bundle_;
  std::vector<std::string> deeper_, outside_;
};

}  // namespace page
