#pragma once

#include <string>
#include <string_view>

namespace http {

// The URL of a request. The copies of a request that a pipeline hands down
// share one URL record, so a rewrite of `path` is seen by every holder.
struct URL {
  std::string path;          // decoded: percent-escapes resolved
  std::string raw_path;      // the path as the client sent it, escapes kept
  std::string raw_query;     // the text after "?", without it
  bool force_query = false;  // the target ended in a "?" with nothing after it

  // The path in escaped form: raw_path while it still encodes `path`, otherwise
  // `path` escaped anew (after a middleware rewrote it).
  std::string_view escaped_path() const;

  void clear();

 private:
  mutable std::string escaped_;
};

// Fills `url` from a request target in origin form ("/a?b"), absolute form
// ("http://host/a?b") or "*". False for a target that is none of these or whose
// path holds a malformed percent-escape.
bool ParseRequestTarget(std::string_view target, URL& url);

// Appends the percent-decoding of `in` to `out`; false on a malformed escape.
// With plus_is_space, "+" decodes to a space (query strings).
bool PercentDecode(std::string_view in, std::string& out, bool plus_is_space = false);

// Whether every "%" in `s` starts a two-hex-digit escape.
bool ValidPercentEscapes(std::string_view s);

// Appends `in` escaped for use as a URL path: everything but unreserved
// characters and "$&+,/:;=@" is percent-encoded.
void EscapePath(std::string_view in, std::string& out);

// Lexical path cleaning: runs of "/" become one, "." elements go, ".." removes
// the element before it (never above the root of a rooted path), a trailing
// "/" is dropped unless the whole path is "/", and an empty result is ".".
std::string CleanPath(std::string_view path);

// A read-only view of a raw query string ("a=1&b&c=").
class Query {
 public:
  explicit Query(std::string_view raw) : raw_(raw) {}
  // True when some parameter has this (decoded) name, with or without a value.
  bool has(std::string_view name) const;
  // The decoded value of the first parameter with this name, or "" (and
  // found=false) when there is none.
  std::string get(std::string_view name, bool* found = nullptr) const;

 private:
  std::string_view raw_;
};

}  // namespace http
