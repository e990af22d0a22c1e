#pragma once

#include <span>
#include <string_view>

#include "platform/html/component.h"

namespace layouts {

// The header's language links, in their nav element: one per language, to
// the page shown in that language.
class LanguageLinks final : public html::ChildContent {
 public:
  struct Link {
    std::string_view lang;
    std::string_view href;  // "/en/about", or "/en" where the page is not in English
  };

  // The sample's: to the request's path in each supported language, found
  // as the page renders (translate::PathForLang, which logs each).
  LanguageLinks() = default;
  // A site's, whose addresses are known when the site is built; `links`
  // must outlive the component. Their nav has an id, so that a fragment's
  // copy (`swap`) takes its place in the header: the partial navigation
  // script swaps it in out of band.
  explicit LanguageLinks(std::span<const Link> links, bool swap = false)
      : links_(links), known_(true), swap_(swap) {}

 private:
  void body(html::Out& out) const override;
  std::span<const Link> links_;
  bool known_ = false;
  bool swap_ = false;
};

}  // namespace layouts
