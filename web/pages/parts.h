#pragma once

#include "platform/html/component.h"

// Pieces the page templates share. Their markup is in parts.cpp: the
// stylesheet is built from the classes that the .cpp sources name.
namespace pages::detail {

// A page's title, centred over its tile, as a heading of `level`: the
// sample's pages have it as a level-2 heading, a site's as the page's
// level-1 heading, with the page's dates under it where it has them.
// `title`'s text and `dates` (null: none) must outlive it.
class PageHeading final : public html::ChildContent {
 public:
  enum class Level { kH1, kH2 };
  PageHeading(html::Text title, Level level, const html::Component* dates = nullptr)
      : title_(title), level_(level), dates_(dates) {}

 private:
  void body(html::Out& out) const override;
  html::Text title_;
  Level level_;
  const html::Component* dates_;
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
