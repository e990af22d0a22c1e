#pragma once

#include <span>
#include <string_view>

#include "platform/html/component.h"

namespace site {

// What the head of a whole page tells a chat or a social network that shows
// a link to it: Open Graph's fields (og:, article:) and the card's
// (twitter:), for a title, a text and a picture beside the link.
class SharedFields final : public html::ChildContent {
 public:
  struct Image {
    std::string_view url;  // absolute; a JPEG or PNG, which every reader takes
    int width = 0, height = 0;
    std::string_view alt;  // none when empty
  };
  // The texts must outlive the component.
  struct Fields {
    std::string_view title, description;  // no description when empty
    std::string_view site_name;
    std::string_view url;                               // absolute
    std::string_view locale;                            // "de_DE"
    std::span<const std::string_view> alternates = {};  // the locales it is in besides
    const Image* image = nullptr;
    // A dated page's days ("2026-12-21"), which make it an article; "" for
    // none.
    std::string_view published = {}, modified = {};
    std::span<const std::string_view> tags = {};  // an article's, by label
  };
  explicit SharedFields(const Fields& fields) : f_(fields) {}

 private:
  void body(html::Out& out) const override;
  Fields f_;
};

}  // namespace site
