#pragma once

#include <compare>
#include <optional>
#include <string>
#include <string_view>

#include "internal/components/translate/resource.h"

namespace sitebuild {

// A day of the calendar, as a page's front matter gives it.
struct Date {
  int year = 0, month = 0, day = 0;
  auto operator<=>(const Date&) const = default;
  std::string iso() const;  // "2026-12-21"
};

// The day `text` names, written YYYY-MM-DD; nothing, with `problem` saying
// why, when it is written otherwise or is no day of the calendar. `what`
// names the value in the problem.
std::optional<Date> ParseDate(std::string_view text, std::string_view what, std::string& problem);

// `date` written out in the language `lang` ("21. Dezember 2026", "21
// December 2026"), from the texts of `service`.
std::string LongDate(const translate::Service& service, std::string_view lang, const Date& date);

}  // namespace sitebuild
