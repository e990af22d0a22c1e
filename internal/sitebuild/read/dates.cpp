/*
 * Parses, checks and prints calendar days. ParseDate first tests the written form and then the day
 * itself, so its two messages tell a wrong notation from a day that does not exist.
 */
#include "internal/sitebuild/read/dates.h"

#include <cstdio>

#include "internal/components/translate/dates.h"

namespace sitebuild {

namespace {

bool Digits(std::string_view s) {
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

int Number(std::string_view s) {
  int n = 0;
  for (char c : s) n = n * 10 + (c - '0');
  return n;
}

// `month` must be 1 to 12, as it indexes the table. 2000 and 2028 are leap years, 1900 is not.
int DaysIn(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

}  // namespace

std::string Date::iso() const {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", year, month, day);
  return buf;
}

std::optional<Date> ParseDate(std::string_view text, std::string_view what, std::string& problem) {
  // The size is tested first, which keeps the indexes and substrings in range; Number relies on
  // the digit checks.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-' || !Digits(text.substr(0, 4)) ||
      !Digits(text.substr(5, 2)) || !Digits(text.substr(8, 2))) {
    problem = std::string(what) + " must be a day written YYYY-MM-DD, such as 2026-12-21";
    return std::nullopt;
  }
  const Date d{Number(text.substr(0, 4)), Number(text.substr(5, 2)), Number(text.substr(8, 2))};
  // The month is checked before DaysIn uses it. 2026-02-30 fails, as 30 > 28.
  if (d.month < 1 || d.month > 12 || d.day < 1 || d.day > DaysIn(d.year, d.month)) {
    problem = std::string(what) + ": " + std::string(text) + " is no day of the calendar";
    return std::nullopt;
  }
  return d;
}

std::string LongDate(const translate::Service& service, std::string_view lang, const Date& date) {
  return std::string(translate::LongDate(service, lang, date.year, date.month, date.day).text());
}

}  // namespace sitebuild
