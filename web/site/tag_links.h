#pragma once

#include <span>
#include <string_view>

#include "platform/html/component.h"

namespace site {

// A page's tags under its title: a link to each tag's page, by its label in
// the page's language.
class TagLinks final : public html::ChildContent {
 public:
  struct Link {
    std::string_view href;  // "/de/tags/gaerten"
    std::string_view label;
  };
  // `links` and their texts must outlive the component.
  explicit TagLinks(std::span<const Link> links) : links_(links) {}

 private:
  void body(html::Out& out) const override;
  std::span<const Link> links_;
};

}  // namespace site
