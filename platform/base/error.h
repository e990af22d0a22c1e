#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <system_error>

namespace base {

// An error value: empty means success. Request paths pass these up instead of
// throwing. The text is what a log line shows; it is either the code's own
// message or a text given when the error was made.
class Error {
 public:
  Error() = default;
  Error(std::error_code code);  // NOLINT: an error code is an error
  Error(std::error_code code, std::string text);

  // A plain error that is only a text.
  static Error Text(std::string text);

  explicit operator bool() const { return failed_; }
  std::error_code code() const { return code_; }
  std::string message() const;

  // Errors compare by code; two text-only errors compare by text.
  friend bool operator==(const Error& a, const Error& b);

 private:
  bool failed_ = false;
  std::error_code code_;
  std::shared_ptr<const std::string> text_;
};

// System errors in the lower-case wording of the classic C library names
// ("address already in use"), as servers of our kind write them.
std::string SystemErrorText(int errnum);

}  // namespace base
