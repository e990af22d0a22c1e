#pragma once

#include "platform/html/component.h"
#include "web/layouts/languages.h"

namespace site {

// A page's fragment that also carries what the document around it shows of
// the page: the title, which the partial navigation script takes as the
// document's, the header's language links and its search form (where
// `search` is not null: a form that swaps itself in), which it swaps in
// out of band. What it refers to must outlive the component.
class Fragment final : public html::Template {
 public:
  Fragment(html::Text title, const layouts::LanguageLinks& nav, const html::Component& page,
           const html::Component* search = nullptr)
      : title_(title), nav_(nav), page_(page), search_(search) {}

 private:
  void body(html::Out& out, const html::Component& child) const override;
  html::Text title_;
  const layouts::LanguageLinks& nav_;
  const html::Component& page_;
  const html::Component* search_;
};

}  // namespace site
