#pragma once

#include <string_view>

#include "platform/html/component.h"

namespace site {

// A heading of a page's text (level 2 to 4) with its id and, after its
// text, a link to itself for a reader to take the section's address.
class SectionHeading final : public html::ChildContent {
 public:
  // `label` names the link for screen readers; "" for none. The texts and
  // `text`, the heading's markup, must outlive the component.
  SectionHeading(int level, std::string_view id, const html::Component& text,
                 std::string_view label)
      : level_(level), id_(id), text_(text), label_(label) {}

 private:
  void body(html::Out& out) const override;
  int level_;
  std::string_view id_;
  const html::Component& text_;
  std::string_view label_;
};

}  // namespace site
