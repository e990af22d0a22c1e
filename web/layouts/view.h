#pragma once

#include "platform/base/error.h"
#include "platform/context/context.h"
#include "platform/http/response_writer.h"

namespace layouts {

// A page as Render answers with it: the whole document, or the bare
// fragment that the partial navigation script swaps into the document's
// main element. A page source hands one to its caller for each page.
class View {
 public:
  virtual int status() const { return 200; }
  // Each writes its form of the page into `w`, rendering with `ctx`, which
  // it may replace by the context it rendered with (which an error line
  // describes).
  virtual base::Error document(context::Context& ctx, http::ResponseWriter& w) const = 0;
  virtual base::Error fragment(context::Context& ctx, http::ResponseWriter& w) const = 0;
  // The page for the script's restoring of a history entry: the whole
  // document, unless the page has another for it.
  virtual base::Error restore(context::Context& ctx, http::ResponseWriter& w) const {
    return document(ctx, w);
  }

 protected:
  ~View() = default;
};

}  // namespace layouts
