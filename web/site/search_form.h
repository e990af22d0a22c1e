#pragma once

#include <string_view>

#include "platform/html/component.h"

namespace site {

// The search form of a site's header, in the language of the render: a
// labelled field whose query goes to `action`, the search of that language
// ("/de/suche"). Without the partial navigation script it asks for the
// whole page of results; with it, once typing pauses and on Enter, for
// their fragment, with the query in the address bar. A fragment's copy
// (`swap`) takes the header's place out of band, so that the form follows
// the language of the page swapped in.
class SearchForm final : public html::ChildContent {
 public:
  // `action` must outlive the component; `value` is the query in the field.
  SearchForm(std::string_view action, html::Text value, bool swap = false)
      : action_(action), value_(value), swap_(swap) {}

 private:
  void body(html::Out& out) const override;
  std::string_view action_;
  html::Text value_;
  bool swap_;
};

}  // namespace site
