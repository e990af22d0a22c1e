#pragma once

#include <span>
#include <string_view>

#include "platform/html/component.h"

namespace site {

// A site's page for an address that names no page in its language: in that
// language, linking to the page in the languages it does exist in
// (`elsewhere`, empty for an unknown page), or, where the address is
// another of a page that the language has (`moved`), to the page at its
// address in the language; and to the language's home page.
class NotFound final : public html::Template {
 public:
  struct Elsewhere {
    std::string_view lang;
    std::string_view path;  // "/en/about"
    html::Text title;
  };
  // `elsewhere` must outlive the component.
  explicit NotFound(std::span<const Elsewhere> elsewhere, bool moved = false)
      : elsewhere_(elsewhere), moved_(moved) {}

 private:
  void body(html::Out& out, const html::Component& child) const override;
  std::span<const Elsewhere> elsewhere_;
  bool moved_;
};

}  // namespace site
