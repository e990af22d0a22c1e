#pragma once

#include <string_view>

#include "platform/html/component.h"

namespace site {

// When a page was published and, where it was changed since, when it was
// updated: time elements whose texts are the days written out in the page's
// language, "updated" in it too.
class Dates final : public html::ChildContent {
 public:
  struct Day {
    std::string_view iso;   // "2026-12-21"
    std::string_view text;  // "21. Dezember 2026"
  };
  // The texts must outlive the component; an `updated` without `iso` is none.
  explicit Dates(Day published, Day updated = {}) : published_(published), updated_(updated) {}

 private:
  void body(html::Out& out) const override;
  Day published_, updated_;
};

}  // namespace site
