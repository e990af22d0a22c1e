#pragma once

#include "platform/html/component.h"
#include "web/layouts/document.h"
#include "web/layouts/view.h"

namespace layouts {

// A page component rendered on request: whole, as the child of the base
// layout that `doc` describes, or bare. Both must outlive the view.
class PageView final : public View {
 public:
  PageView(const Document& doc, const html::Component& page) : doc_(doc), page_(page) {}

  base::Error document(context::Context& ctx, http::ResponseWriter& w) const override;
  base::Error fragment(context::Context& ctx, http::ResponseWriter& w) const override;

 private:
  const Document& doc_;
  const html::Component& page_;
};

}  // namespace layouts
