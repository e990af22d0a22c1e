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
  std::size_t start = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    std::string_view entity = base::HTMLEntity(s[i]);
    if (entity.empty()) continue;
    if (i > start)
      if (base::Error err = w.write(s.substr(start, i - start))) return err;
    if (base::Error err = w.write(entity)) return err;
    start = i + 1;
  }
  if (start < s.size()) return w.write(s.substr(start));
  return {};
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
