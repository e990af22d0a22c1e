#pragma once

#include "platform/html/component.h"
#include "web/layouts/languages.h"

namespace site {

// A page's fragment that also carries what the document around it shows of
// the page: the title, which the partial navigation script takes as the
// document's, and the header's language links, which it swaps in out of
// band. The nav and the page must outlive the component.
class Fragment final : public html::Template {
 public:
  Fragment(html::Text title, const layouts::LanguageLinks& nav, const html::Component& page)
      : title_(title), nav_(nav), page_(page) {}

 private:
  void body(html::Out& out, const html::Component& child) const override;
  html::Text title_;
  const layouts::LanguageLinks& nav_;
  const html::Component& page_;
};

}  // namespace site
