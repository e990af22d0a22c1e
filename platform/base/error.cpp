/*
 * Implements an error value that carries a code, a text or both, and the wording of system errors.
 * An explicit text wins over the code's message.
 */
#include "platform/base/error.h"

#include <cctype>
#include <cstring>

namespace base {

Error::Error(std::error_code code) : failed_(static_cast<bool>(code)), code_(code) {}

// Failed even when the code is zero, which Text relies on.
Error::Error(std::error_code code, std::string text)
    : failed_(true), code_(code), text_(std::make_shared<const std::string>(std::move(text))) {}

Error Error::Text(std::string text) {
  return Error(std::error_code(), std::move(text));
}

std::string Error::message() const {
  if (!failed_) return {};
  if (text_) return *text_;
  if (code_.category() == std::system_category() || code_.category() == std::generic_category())
    return SystemErrorText(code_.value());
  return code_.message();
}

bool operator==(const Error& a, const Error& b) {
  if (a.failed_ != b.failed_) return false;
  if (!a.failed_) return true;
  // Once either side has a code the texts no longer count, so a text-only error never equals one
  // with a code.
  if (a.code_ || b.code_) return a.code_ == b.code_;
  return a.message() == b.message();
}

std::string SystemErrorText(int errnum) {
  char buf[256];
  // GNU strerror_r returns a pointer that may or may not be buf.
  std::string text = strerror_r(errnum, buf, sizeof buf);
  // Lowers only a lone capital: "No such file" becomes "no such file", while a word starting with
  // two capitals, such as "RPC", stays.
  if (!text.empty() && std::isupper(static_cast<unsigned char>(text[0])) &&
      (text.size() < 2 || !std::isupper(static_cast<unsigned char>(text[1]))))
    text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return text;
}

}  // namespace base
