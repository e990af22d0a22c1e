/*
 * Turns a request target into the parts of a URL record and looks parameters up in its raw query.
 * The path is decoded once, as the target is parsed, while the query is stored as sent and scanned
 * anew by each lookup, which stops at the first match. Escaping goes the other way and is needed
 * only when the path the client sent no longer encodes the decoded one.
 */
#include "platform/http/url.h"

#include "platform/base/ascii.h"

namespace http {

namespace {

using base::ascii::IsAlnum;

// Whether a byte is escaped when written into a URL path.
bool should_escape_in_path(char c) {
  if (IsAlnum(c)) return false;
  switch (c) {
    case '-':
    case '_':
    case '.':
    case '~':
    case '$':
    case '&':
    case '+':
    case ',':
    case '/':
    case ':':
    case ';':
    case '=':
    case '@':
      return false;
    default:
      return true;
  }
}

// Whether s is a plausible escaped path: only bytes a path may hold as they are.
bool valid_encoded_path(std::string_view s) {
  // Accepts more than should_escape_in_path leaves bare, so a client's "/a(b)" is kept rather than
  // rewritten to "/a%28b%29". "%" passes without a look at its digits; escaped_path decodes the
  // text next, and that rejects a malformed escape.
  for (char c : s) {
    switch (c) {
      case '!':
      case '$':
      case '&':
      case '\'':
      case '(':
      case ')':
      case '*':
      case '+':
      case ',':
      case ';':
      case '=':
      case ':':
      case '@':
      case '[':
      case ']':
      case '%':
        continue;
      default:
        if (should_escape_in_path(c)) return false;
    }
  }
  return true;
}

// Calls f(key, value, has_value) for each well-formed parameter of a query.
template <class F>
void each_param(std::string_view raw, F&& f) {
  while (!raw.empty()) {
    std::size_t amp = raw.find('&');
    std::string_view pair = raw.substr(0, amp);
    // Advances before the checks below, so that their `continue` moves on to the next parameter.
    raw = amp == std::string_view::npos ? std::string_view() : raw.substr(amp + 1);
    // Parameters holding ";" are dropped, as current servers do.
    if (pair.empty() || pair.find(';') != std::string_view::npos) continue;
    std::size_t eq = pair.find('=');
    std::string_view key = pair.substr(0, eq);
    std::string_view value =
        eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1);
    // Callbacks rely on this: what they get decodes without failing.
    if (!ValidPercentEscapes(key) || !ValidPercentEscapes(value)) continue;
    if (f(key, value)) return;
  }
}

}  // namespace

bool ValidPercentEscapes(std::string_view s) {
  return detail::PercentDecode(s, Component::kPath, [](char) { return true; });
}

bool PercentDecode(std::string_view in, std::string& out, Component component) {
  // Appends as it goes, so on a malformed escape `out` keeps the bytes decoded before it.
  return detail::PercentDecode(in, component, [&out](char c) {
    out.push_back(c);
    return true;
  });
}

bool PercentDecode(std::string_view in, char* out, std::size_t& n, Component component) {
  n = 0;
  return detail::PercentDecode(in, component, [out, &n](char c) {
    out[n++] = c;
    return true;
  });
}

void EscapePath(std::string_view in, std::string& out) {
  for (char c : in) {
    if (should_escape_in_path(c)) {
      out.push_back('%');
      base::ascii::AppendHexByte(out, static_cast<unsigned char>(c), base::ascii::HexCase::kUpper);
    } else {
      out.push_back(c);
    }
  }
}

std::string_view URL::escaped_path() const {
  // Decoding "/a%2Fb" gives "/a/b", which only the sent form can tell from a real slash, so
  // raw_path is preferred until a rewrite makes the two differ.
  if (!raw_path.empty() && valid_encoded_path(raw_path) && PercentDecodedEquals(raw_path, path))
    return raw_path;
  if (path == "*") return path;
  // The returned view points into this buffer, so the next call that escapes anew overwrites it.
  escaped_.clear();
  EscapePath(path, escaped_);
  return escaped_;
}

void URL::clear() {
  path.clear();
  raw_path.clear();
  raw_query.clear();
  force_query = false;
}

bool ParseRequestTarget(std::string_view target, URL& url) {
  url.clear();
  if (target == "*") {
    url.path = "*";
    url.raw_path = "*";
    return true;
  }
  std::string_view rest = target;
  if (rest.empty()) return false;
  if (rest[0] != '/') {
    // absolute form: scheme "://" authority [path-abempty] ["?" query]
    std::size_t colon = rest.find("://");
    if (colon == std::string_view::npos || colon == 0) return false;
    for (std::size_t i = 0; i < colon; ++i) {
      const char c = rest[i];
      bool ok = IsAlnum(c) || (i > 0 && (c == '+' || c == '-' || c == '.'));
      if (!ok) return false;
    }
    rest = rest.substr(colon + 3);
    std::size_t slash = rest.find_first_of("/?");
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
    if (rest.empty() || rest[0] == '?') {
      std::string_view q = rest;
      url.raw_path = "/";
      url.path = "/";
      if (!q.empty()) {
        url.raw_query.assign(q.substr(1));
        url.force_query = q.size() == 1;
      }
      return true;
    }
  }
  std::size_t q = rest.find('?');
  std::string_view raw_path = rest.substr(0, q);
  if (q != std::string_view::npos) {
    url.raw_query.assign(rest.substr(q + 1));
    // For "/a?", q is 2 and the size 3, so this is true and raw_query is empty.
    url.force_query = q + 1 == rest.size();
  }
  url.raw_path.assign(raw_path);
  // On failure `url` stays partly filled, so the result must be checked before its use.
  return PercentDecode(raw_path, url.path);
}

bool Query::has(std::string_view name) const {
  bool found = false;
  each_param(raw_, [&](std::string_view key, std::string_view) {
    found = PercentDecodedEquals(key, name, Component::kQuery);
    return found;
  });
  return found;
}

std::string Query::get(std::string_view name, bool* found) const {
  std::string out;
  bool hit = false;
  each_param(raw_, [&](std::string_view key, std::string_view value) {
    if (!PercentDecodedEquals(key, name, Component::kQuery)) return false;
    hit = true;
    PercentDecode(value, out, Component::kQuery);
    return true;
  });
  // Tells an absent parameter from one with an empty value, as both return "".
  if (found) *found = hit;
  return out;
}

std::string_view Query::raw(std::string_view name, bool* found) const {
  std::string_view out;
  bool hit = false;
  each_param(raw_, [&](std::string_view key, std::string_view value) {
    if (!PercentDecodedEquals(key, name, Component::kQuery)) return false;
    hit = true;
    // Points into the text the Query was built on and lives no longer than it.
    out = value;
    return true;
  });
  if (found) *found = hit;
  return out;
}

}  // namespace http
