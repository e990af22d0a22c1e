#pragma once

#include <string_view>

#include "platform/html/component.h"

namespace layouts {

// The HTML document around every page served whole: the head, a fixed header
// with the site's name and a link per supported language to the same page in
// that language, and the child in the main element, where the partial
// navigation script puts the fragments it loads. `title` must outlive it.
class Base final : public html::Template {
 public:
  explicit Base(std::string_view title) : title_(title) {}

 private:
  void body(html::Out& out, const html::Component& child) const override;
  std::string_view title_;
};

}  // namespace layouts
