#pragma once

#include <span>
#include <string_view>

#include "platform/html/component.h"

// The header's language links, in their nav element: one per supported
// language, to the page shown in that language.
namespace layouts {

// The links to the current request's path in each language.
class LanguageLinks final : public html::ChildContent {
 private:
  void body(html::Out& out) const override;
};

// The links of a page whose address in each language is known.
class PageLanguages final : public html::ChildContent {
 public:
  struct Link {
    std::string_view lang;
    std::string_view href;  // "/en/about", or "/en" where the page is not in English
  };
  // `links` must outlive the component. `swap`: the nav of a fragment, which
  // the partial navigation script swaps into the header in place of the
  // document's (out of band).
  explicit PageLanguages(std::span<const Link> links, bool swap = false)
      : links_(links), swap_(swap) {}

 private:
  void body(html::Out& out) const override;
  std::span<const Link> links_;
  bool swap_;
};

}  // namespace layouts
