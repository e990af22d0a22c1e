#pragma once

#include "platform/html/component.h"

// Pieces of the page templates. Their markup is in parts.cpp: the
// stylesheet is built from the classes that the .cpp sources name.
namespace pages::detail {

// `text` in the column below a page's tile: centred, of limited width,
// styled as prose for the dark page. `text` must outlive it.
class Column final : public html::ChildContent {
 public:
  explicit Column(const html::Component& text) : text_(text) {}

 private:
  void body(html::Out& out) const override;
  const html::Component& text_;
};

// `text` above a home page's tiles, in the column and the style of a page's
// text, clear of the fixed header. `text` must outlive it.
class Intro final : public html::ChildContent {
 public:
  explicit Intro(const html::Component& text) : text_(text) {}

 private:
  void body(html::Out& out) const override;
  const html::Component& text_;
};

}  // namespace pages::detail
