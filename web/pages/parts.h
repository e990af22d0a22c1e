#pragma once

#include <string_view>

#include "platform/html/component.h"

// Pieces the page templates share. Their markup is in parts.cpp: the
// stylesheet is built from the classes that the .cpp sources name.
namespace pages::detail {

// A page's title, centred over its tile: a level-2 heading in the sample, the
// page's level-1 heading in a site build. `title`'s text must outlive it.
class PageHeading final : public html::ChildContent {
 public:
  PageHeading(html::Text title, bool site) : title_(title), site_(site) {}

 private:
  void body(html::Out& out) const override;
  html::Text title_;
  bool site_;
};

// `text` in the column below a page's tile: centred, of limited width,
// styled as prose for the dark page. `text` must outlive it.
class Column final : public html::ChildContent {
 public:
  explicit Column(const html::Component& text) : text_(text) {}

 private:
  void body(html::Out& out) const override;
  const html::Component& text_;
};

}  // namespace pages::detail
