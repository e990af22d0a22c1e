#pragma once

#include <span>
#include <string_view>

#include "platform/html/component.h"

namespace site {

// The list of a language's tags, each linking to its page, with the number
// of its pages, in the order given, under the heading of the list.
class TagList final : public html::Template {
 public:
  struct Entry {
    std::string_view href;  // "/de/tags/gaerten"
    std::string_view label;
    std::size_t pages;
  };
  // `entries` and their texts must outlive the component.
  explicit TagList(std::span<const Entry> entries) : entries_(entries) {}

 private:
  void body(html::Out& out, const html::Component& child) const override;
  std::span<const Entry> entries_;
};

// How many pages a tag has, in the language of the render: "3 Seiten".
class PageCount final : public html::ChildContent {
 public:
  explicit PageCount(std::size_t pages) : pages_(pages) {}

 private:
  void body(html::Out& out) const override;
  std::size_t pages_;
};

}  // namespace site
