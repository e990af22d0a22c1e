#pragma once

#include <span>
#include <string>
#include <string_view>

#include "platform/base/error.h"
#include "platform/context/context.h"
#include "web/layouts/view.h"

namespace page {

// What a page source hands each page it finds to: the page handler, which
// answers with it.
class Show {
 public:
  virtual void operator()(const layouts::View& page) const = 0;

 protected:
  ~Show() = default;
};

// The pages as the page handlers see them: the built-in sample (sample.h),
// or a site's, made when it was built (site_source.h). Read-only once made,
// so any number of requests may ask at once.
class Source {
 public:
  virtual ~Source() = default;

  // Shows the home page of the request's language. An error of the source
  // is returned, and then nothing is shown.
  virtual base::Error ShowHome(const context::Context& ctx, const Show& show) const = 0;
  // Shows the page `uid` in the request's language, or the page that says
  // there is none.
  virtual base::Error ShowPage(const context::Context& ctx, std::string_view uid,
                               const Show& show) const = 0;

  // The addresses of two or more segments under a language that the source
  // answers too, as patterns of the localized routes: "/page/{name}" for
  // every path directly below /page. None for the sample. The handlers
  // route each to ShowDeeper, and hand on what it does not answer.
  virtual std::span<const std::string> DeeperPaths() const { return {}; }
  // Shows what the source answers at the request's path under its
  // language; false, and nothing shown, where it answers nothing.
  virtual bool ShowDeeper(const context::Context& ctx, const Show& show) const;

  // Shows the page that says there is no page at an address, in the
  // request's language, for what a page rendered on request finds missing
  // (a page of search results past the last). The sample has none: an error.
  virtual base::Error ShowMissing(const context::Context& ctx, const Show& show) const;

  // The addresses outside the language prefixes that the source answers
  // with pages of its own (a site's address that is gone), as patterns of
  // the outer routes. None for the sample. The handlers route each to
  // ShowDeeper, which finds the request's path without a language.
  virtual std::span<const std::string> OutsidePaths() const { return {}; }
};

}  // namespace page
