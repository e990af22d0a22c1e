#include "platform/http/redirect.h"

#include "platform/base/ascii.h"
#include "platform/base/html_escape.h"
#include "platform/http/path.h"
#include "platform/http/status.h"
#include "platform/http/url.h"

namespace http {

namespace {

using base::ascii::IsAlpha;
using base::ascii::IsDigit;

// Whether a redirect target is a URI reference without scheme and host, the
// only kind that gets normalised. Follows what a URL parser rejects: control
// bytes, malformed escapes in path and fragment (the query is not checked),
// and a colon in the first segment of a relative path.
bool normalisable(std::string_view target) {
  for (unsigned char c : target)
    if (c < 0x20 || c == 0x7f) return false;
  std::string_view rest = target.substr(0, target.find('#'));
  if (rest.size() < target.size() && !ValidPercentEscapes(target.substr(rest.size() + 1)))
    return false;

  for (std::size_t i = 0; i < rest.size(); ++i) {
    char c = rest[i];
    if (IsAlpha(c)) continue;
    if (IsDigit(c) || c == '+' || c == '-' || c == '.') {
      if (i == 0) break;
      continue;
    }
    if (c == ':') return false;  // a scheme, or a colon where a scheme would start
    break;
  }

  rest = rest.substr(0, rest.find('?'));
  if (rest.starts_with("//") && !rest.starts_with("///")) {
    std::string_view authority = rest.substr(2, rest.find('/', 2) - 2);
    if (!authority.empty()) return false;
  }
  if (!rest.starts_with('/')) {
    std::string_view first = rest.substr(0, rest.find('/'));
    if (first.find(':') != std::string_view::npos) return false;
  }
  return ValidPercentEscapes(rest);
}

}  // namespace

void Redirect(ResponseWriter& w, const Request& r, std::string_view target, int code) {
  std::string url;
  if (normalisable(target)) {
    std::size_t q = target.find('?');
    std::string_view path = target.substr(0, q);
    url = CleanPath(path, TrailingSlash::kKeep);
    if (q != std::string_view::npos) url += target.substr(q);
  } else {
    url = target;
  }

  // A browser reads "/\" as "//", the start of another host's address
  // (cleaning "/de/../\x" gives "/\x"); escaped, the target stays on this site.
  if (url.starts_with("/\\")) url.replace(1, 1, "%5c");

  std::string location;
  location.reserve(url.size());
  for (unsigned char c : url) {
    if (c < 0x80) {
      location.push_back(static_cast<char>(c));
    } else {
      location.push_back('%');
      base::ascii::AppendHexByte(location, c, base::ascii::HexCase::kLower);
    }
  }

  const bool get = r.method == "GET";
  Header& h = w.header();
  h.set("Location", location);
  if (get || r.method == "HEAD") h.set("Content-Type", "text/html; charset=utf-8");
  w.write_header(code);
  if (!get) return;

  // Old clients that ignore Location still get a link to follow.
  std::string body = "<a href=\"";
  base::AppendHTMLEscaped(body, url);
  body += "\">";
  body += StatusText(code);
  body += "</a>.\n\n";
  w.write(body);
}

}  // namespace http
