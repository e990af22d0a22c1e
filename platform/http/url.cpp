#include "platform/http/url.h"

namespace http {

namespace {

int unhex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool is_alnum(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Whether a byte is escaped when written into a URL path.
bool should_escape_in_path(unsigned char c) {
  if (is_alnum(c)) return false;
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
  for (unsigned char c : s) {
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

// Whether the decoding of `enc` equals `plain`; false on a malformed escape.
bool decoded_equals(std::string_view enc, std::string_view plain, bool plus_is_space) {
  std::size_t j = 0;
  for (std::size_t i = 0; i < enc.size(); ++i) {
    char c = enc[i];
    if (c == '%') {
      if (i + 2 >= enc.size()) return false;
      int hi = unhex(enc[i + 1]), lo = unhex(enc[i + 2]);
      if (hi < 0 || lo < 0) return false;
      c = static_cast<char>(hi * 16 + lo);
      i += 2;
    } else if (c == '+' && plus_is_space) {
      c = ' ';
    }
    if (j >= plain.size() || plain[j] != c) return false;
    ++j;
  }
  return j == plain.size();
}

// Calls f(key, value, has_value) for each well-formed parameter of a query.
template <class F>
void each_param(std::string_view raw, F&& f) {
  while (!raw.empty()) {
    std::size_t amp = raw.find('&');
    std::string_view pair = raw.substr(0, amp);
    raw = amp == std::string_view::npos ? std::string_view() : raw.substr(amp + 1);
    // Parameters holding ";" are dropped, as current servers do.
    if (pair.empty() || pair.find(';') != std::string_view::npos) continue;
    std::size_t eq = pair.find('=');
    std::string_view key = pair.substr(0, eq);
    std::string_view value =
        eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1);
    if (!ValidPercentEscapes(key) || !ValidPercentEscapes(value)) continue;
    if (f(key, value)) return;
  }
}

}  // namespace

bool ValidPercentEscapes(std::string_view enc) {
  for (std::size_t i = 0; i < enc.size(); ++i) {
    if (enc[i] != '%') continue;
    if (i + 2 >= enc.size() || unhex(enc[i + 1]) < 0 || unhex(enc[i + 2]) < 0) return false;
    i += 2;
  }
  return true;
}

bool PercentDecode(std::string_view in, std::string& out, bool plus_is_space) {
  for (std::size_t i = 0; i < in.size(); ++i) {
    char c = in[i];
    if (c == '%') {
      if (i + 2 >= in.size()) return false;
      int hi = unhex(in[i + 1]), lo = unhex(in[i + 2]);
      if (hi < 0 || lo < 0) return false;
      out.push_back(static_cast<char>(hi * 16 + lo));
      i += 2;
    } else if (c == '+' && plus_is_space) {
      out.push_back(' ');
    } else {
      out.push_back(c);
    }
  }
  return true;
}

void EscapePath(std::string_view in, std::string& out) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (unsigned char c : in) {
    if (should_escape_in_path(c)) {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
}

std::string CleanPath(std::string_view p) {
  if (p.empty()) return ".";
  const bool rooted = p[0] == '/';
  const std::size_t n = p.size();
  std::string out;
  out.reserve(n);
  std::size_t r = 0, dotdot = 0;
  if (rooted) {
    out.push_back('/');
    r = 1;
    dotdot = 1;
  }
  while (r < n) {
    if (p[r] == '/') {
      ++r;
    } else if (p[r] == '.' && (r + 1 == n || p[r + 1] == '/')) {
      ++r;
    } else if (p[r] == '.' && p[r + 1] == '.' && (r + 2 == n || p[r + 2] == '/')) {
      r += 2;
      if (out.size() > dotdot) {
        // back up to the previous element
        std::size_t w = out.size() - 1;
        while (w > dotdot && out[w] != '/') --w;
        out.resize(w);
      } else if (!rooted) {
        if (!out.empty()) out.push_back('/');
        out += "..";
        dotdot = out.size();
      }
    } else {
      if ((rooted && out.size() != 1) || (!rooted && !out.empty())) out.push_back('/');
      for (; r < n && p[r] != '/'; ++r) out.push_back(p[r]);
    }
  }
  if (out.empty()) return ".";
  return out;
}

std::string_view URL::escaped_path() const {
  if (!raw_path.empty() && valid_encoded_path(raw_path) && decoded_equals(raw_path, path, false))
    return raw_path;
  if (path == "*") return path;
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
      unsigned char c = rest[i];
      bool ok = is_alnum(c) || (i > 0 && (c == '+' || c == '-' || c == '.'));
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
    url.force_query = q + 1 == rest.size();
  }
  url.raw_path.assign(raw_path);
  return PercentDecode(raw_path, url.path);
}

bool Query::has(std::string_view name) const {
  bool found = false;
  each_param(raw_, [&](std::string_view key, std::string_view) {
    found = decoded_equals(key, name, true);
    return found;
  });
  return found;
}

std::string Query::get(std::string_view name, bool* found) const {
  std::string out;
  bool hit = false;
  each_param(raw_, [&](std::string_view key, std::string_view value) {
    if (!decoded_equals(key, name, true)) return false;
    hit = true;
    PercentDecode(value, out, true);
    return true;
  });
  if (found) *found = hit;
  return out;
}

}  // namespace http
