/*
 * Renders a held page either as the child of the base layout, handed over through the context, or
 * bare.
 */
#include "web/layouts/page_view.h"

#include "web/layouts/base.h"

namespace layouts {

base::Error PageView::document(context::Context& ctx, http::ResponseWriter& w) const {
  ctx = html::SetChild(ctx, page_);
  return Base(doc_).render(ctx, w);
}

base::Error PageView::fragment(context::Context& ctx, http::ResponseWriter& w) const {
  return page_.render(ctx, w);
}

}  // namespace layouts
