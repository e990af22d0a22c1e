#pragma once

#include <string>
#include <string_view>

#include "platform/base/error.h"
#include "platform/base/writer.h"

// Escaping of dynamic values and the safety test for link targets.
namespace html {

// Replaces & ' < > " by their entities; every other byte stays as it is.
std::string Escape(std::string_view s);
// Writes the escaping of `s` to `w` piece by piece, without a copy.
base::Error WriteEscaped(base::Writer& w, std::string_view s);

// What an unsafe link target is replaced by.
inline constexpr std::string_view kUnsafeURL = "about:invalid#unsafe";

// A link target that names no scheme, or one of http, https, mailto, tel, ftp
// and ftps (in any case), passes; anything else could run code when clicked.
bool IsSafeURL(std::string_view url);
// The same test on the text `prefix` followed by `rest`, without joining them.
bool IsSafeURL(std::string_view prefix, std::string_view rest);
// `url` when it passes the test, kUnsafeURL otherwise.
std::string_view FilterURL(std::string_view url);

}  // namespace html
