#pragma once

#include <cstddef>
#include <string_view>

#include "internal/components/translate/resource.h"
#include "platform/context/context.h"

namespace translate {

// A day written out in a language, "21. Dezember 2026" or "21 December
// 2026", in a buffer of its own: a page rendered on request writes its
// hits' dates without a heap.
class LongDate {
 public:
  LongDate() = default;  // no day: ""
  // The day in `lang`, from the texts of `service` ("date.pattern" and the
  // months' names); a text cut at the buffer's end, which no day reaches.
  LongDate(const Service& service, std::string_view lang, int year, int month, int day);
  // The day in the language of the request's context, by its service; ""
  // without one.
  LongDate(const context::Context& ctx, int year, int month, int day);

  std::string_view text() const { return {text_, size_}; }

 private:
  void write(const Service& service, std::string_view lang, int year, int month, int day);
  void append(std::string_view s);
  void append(int n);

  char text_[96];
  std::size_t size_ = 0;
};

}  // namespace translate
