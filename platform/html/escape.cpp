#include "platform/html/escape.h"

#include "platform/base/ascii.h"
#include "platform/base/html_escape.h"

namespace html {

namespace {

bool IsSafeScheme(std::string_view scheme) {
  for (std::string_view s : {"http", "https", "mailto", "tel", "ftp", "ftps"})
    if (base::ascii::EqualFold(scheme, s)) return true;
  return false;
}

}  // namespace

base::Error WriteEscaped(base::Writer& w, std::string_view s) {
  base::Error err;
  base::EachHTMLEscapedPiece(s, [&](std::string_view piece) {
    err = w.write(piece);
    return !err;
  });
  return err;
}

std::string Escape(std::string_view s) {
  std::string out;
  base::AppendHTMLEscaped(out, s);
  return out;
}

bool IsSafeURL(std::string_view url) {
  return IsSafeURL({}, url);
}

bool IsSafeURL(std::string_view prefix, std::string_view rest) {
  // The scheme is the text before the first ":"; a "/" before it means the
  // colon belongs to a path, not to a scheme.
  std::size_t colon = prefix.find(':');
  if (colon != std::string_view::npos) {
    std::string_view scheme = prefix.substr(0, colon);
    return scheme.find('/') != std::string_view::npos || IsSafeScheme(scheme);
  }
  if (prefix.find('/') != std::string_view::npos) return true;
  colon = rest.find(':');
  if (colon == std::string_view::npos) return true;
  std::string_view scheme_rest = rest.substr(0, colon);
  if (scheme_rest.find('/') != std::string_view::npos) return true;
  if (prefix.empty()) return IsSafeScheme(scheme_rest);
  // A scheme split over both parts; schemes are short, so a small copy serves.
  char joined[8];
  if (prefix.size() + scheme_rest.size() > sizeof joined) return false;
  prefix.copy(joined, prefix.size());
  scheme_rest.copy(joined + prefix.size(), scheme_rest.size());
  return IsSafeScheme({joined, prefix.size() + scheme_rest.size()});
}

std::string_view FilterURL(std::string_view url) {
  return IsSafeURL(url) ? url : kUnsafeURL;
}

}  // namespace html
