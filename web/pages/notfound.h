#pragma once

#include <span>

#include "internal/components/page/site.h"
#include "platform/html/component.h"

namespace pages {

// A site build's page for an address that names no page in its language:
// in that language, linking to the page in the languages it does exist in
// (`elsewhere`, empty for an unknown page) and to the language's home page.
class NotFound final : public html::Template {
 public:
  explicit NotFound(std::span<const page::Translation> elsewhere) : elsewhere_(elsewhere) {}

 private:
  void body(html::Out& out, const html::Component& child) const override;
  std::span<const page::Translation> elsewhere_;
};

}  // namespace pages
