#pragma once

#include <span>
#include <string_view>
#include <system_error>
#include <vector>

#include "internal/components/page/controller.h"
#include "internal/components/page/site.h"

namespace page {

// The error of a page that does not exist in the language asked for.
std::error_code NotFound();

// The page source of a site build: the pages compiled in from the site's
// folder (site.h), in the language of the request.
class SiteSource {
 public:
  explicit SiteSource(const Site& site) : site_(&site) {}

  // The headers of the pages that exist in `lang`, in the order of the home
  // page's tiles: a new list, the caller's to keep.
  Result<std::vector<PageHeader>> GetPages(std::string_view lang) const;
  // The page `uid` in `lang`; NotFound() when it does not exist in `lang`.
  Result<Page> GetPage(std::string_view lang, std::string_view uid) const;
  // The page `uid` in every language it exists in; empty when it is unknown.
  std::span<const Translation> Languages(std::string_view uid) const;

  const Site& site() const { return *site_; }

 private:
  const Site* site_;
};

}  // namespace page
