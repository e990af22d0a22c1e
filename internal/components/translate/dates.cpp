/*
 * Writes a date into the object's fixed buffer by walking the language's "date.pattern" and
 * replacing its placeholders. Both constructors end in write(), which adds each piece through
 * append(), the one place that moves size_ and keeps it within the buffer.
 */
#include "internal/components/translate/dates.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "internal/components/translate/context.h"

namespace translate {

LongDate::LongDate(const Service& service, std::string_view lang, int year, int month, int day) {
  write(service, lang, year, month, day);
}

LongDate::LongDate(const context::Context& ctx, int year, int month, int day) {
  const Service* const* service = ctx.value<const Service*>(translationServiceKey);
  // Without a service size_ stays 0, so text() is empty.
  if (service && *service) write(**service, Language(ctx), year, month, day);
}

void LongDate::write(const Service& service, std::string_view lang, int year, int month, int day) {
  // "date.month.1" to "date.month.12".
  char key[16] = "date.month.";
  // The prefix is 11 characters long, so the digits start at key + 11.
  const auto end = std::to_chars(key + 11, key + sizeof key, month).ptr;
  const std::string_view month_name = service.Text(lang, std::string_view(key, end - key));
  std::string_view pattern = service.Text(lang, "date.pattern");
  while (!pattern.empty()) {
    const std::size_t open = pattern.find('{');
    // Without a "{" `open` is npos, and this appends the whole rest.
    append(pattern.substr(0, open));
    if (open == std::string_view::npos) break;
    pattern.remove_prefix(open);
    if (pattern.starts_with("{day}")) {
      append(day);
      pattern.remove_prefix(5);
    } else if (pattern.starts_with("{month}")) {
      append(month_name);
      pattern.remove_prefix(7);
    } else if (pattern.starts_with("{year}")) {
      append(year);
      pattern.remove_prefix(6);
    } else {
      // An unknown placeholder stays as text; dropping its "{" keeps the loop moving.
      append("{");
      pattern.remove_prefix(1);
    }
  }
}

void LongDate::append(std::string_view s) {
  // size_ never exceeds the buffer, so the subtraction cannot wrap.
  const std::size_t n = std::min(s.size(), sizeof text_ - size_);
  std::memcpy(text_ + size_, s.data(), n);
  size_ += n;
}

void LongDate::append(int n) {
  char digits[16];
  const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
  append(std::string_view(digits, end - digits));
}

}  // namespace translate
