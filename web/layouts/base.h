#pragma once

#include "platform/html/component.h"
#include "web/layouts/document.h"

namespace layouts {

// The HTML document around every page served whole: the head, a fixed header
// with the site's name and the language links, and the child in the main
// element, where the partial navigation script puts the fragments it loads.
class Base final : public html::Template {
 public:
  // `doc` must outlive the component.
  explicit Base(const Document& doc) : doc_(doc) {}

 private:
  void body(html::Out& out, const html::Component& child) const override;
  const Document& doc_;
};

}  // namespace layouts
