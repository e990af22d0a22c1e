#pragma once

#include <string_view>

#include "platform/html/component.h"
#include "web/layouts/document.h"

namespace layouts {

// The HTML document around every page served whole: the head, a fixed header
// with the site's name and a link per supported language to the same page in
// that language, and the child in the main element, where the partial
// navigation script puts the fragments it loads.
class Base final : public html::Template {
 public:
  // The sample's document, titled `title`, which must outlive it.
  explicit Base(std::string_view title) : title_(title) {}
  // A site build's document, as `doc` describes it; `doc` must outlive it.
  explicit Base(const Document& doc) : doc_(&doc) {}

 private:
  void body(html::Out& out, const html::Component& child) const override;
  void site_head(html::Out& out) const;

  std::string_view title_;
  const Document* doc_ = nullptr;
};

}  // namespace layouts
