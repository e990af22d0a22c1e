#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/base/ascii.h"

namespace http {

// The URL of a request. The copies of a request that a pipeline hands down
// share one URL record, so a rewrite of `path` is seen by every holder.
struct URL {
  std::string path;          // decoded: percent-escapes resolved; see rewrite_path
  std::string raw_path;      // the path as the client sent it, escapes kept
  std::string raw_query;     // the text after "?", without it
  bool force_query = false;  // the target ended in a "?" with nothing after it

  // Where a handler changes the request path: `edit` gets the decoded path to
  // change in place. Every holder of the request sees the new path (the
  // request line is logged with it), and escaped_path() follows it; raw_path
  // keeps what the client sent.
  template <class Edit>
  void rewrite_path(Edit&& edit) {
    edit(path);
  }

  // The path in escaped form: raw_path while it still encodes `path`, otherwise
  // `path` escaped anew (after a rewrite).
  std::string_view escaped_path() const;

  void clear();

 private:
  mutable std::string escaped_;
};

// Fills `url` from a request target in origin form ("/a?b"), absolute form
// ("http://host/a?b") or "*". False for a target that is none of these or whose
// path holds a malformed percent-escape.
bool ParseRequestTarget(std::string_view target, URL& url);

// The part of a URL a text comes from. The two decode alike but for "+":
// in a query it stands for a space, in a path it is a plus.
enum class Component { kPath, kQuery };

namespace detail {

// Calls put(c) for each byte of the percent-decoding of `in`, in order, until
// put returns false; false then, or on a malformed escape. The one decoder:
// every decoding function below is this loop with its own `put`. The
// component is a template argument, so that paths pay nothing for "+".
template <Component component, class Put>
bool PercentDecode(std::string_view in, Put&& put) {
  const char* p = in.data();
  const char* const end = p + in.size();
  while (p != end) {
    char c = *p++;
    if (c == '%') {
      if (end - p < 2) return false;
      const int hi = base::ascii::HexValue(p[0]), lo = base::ascii::HexValue(p[1]);
      if ((hi | lo) < 0) return false;
      c = static_cast<char>(hi << 4 | lo);
      p += 2;
    } else if constexpr (component == Component::kQuery) {
      if (c == '+') c = ' ';
    }
    if (!put(c)) return false;
  }
  return true;
}

template <class Put>
bool PercentDecode(std::string_view in, Component component, Put&& put) {
  return component == Component::kQuery ? PercentDecode<Component::kQuery>(in, put)
                                        : PercentDecode<Component::kPath>(in, put);
}

}  // namespace detail

// Whether every "%" in `s` starts a two-hex-digit escape.
bool ValidPercentEscapes(std::string_view s);

// Appends the percent-decoding of `in` to `out`; false on a malformed escape.
bool PercentDecode(std::string_view in, std::string& out, Component component = Component::kPath);
// The same into `out`, which has room for in.size() bytes; `n` is the number
// of bytes written.
bool PercentDecode(std::string_view in, char* out, std::size_t& n,
                   Component component = Component::kPath);
// Whether `in` decodes to `plain`, without a copy; false on a malformed escape.
// Inline, since the multiplexer compares each literal segment of its patterns.
inline bool PercentDecodedEquals(std::string_view in, std::string_view plain,
                                 Component component = Component::kPath) {
  std::size_t j = 0;
  return detail::PercentDecode(
             in, component, [plain, &j](char c) { return j < plain.size() && plain[j++] == c; }) &&
         j == plain.size();
}

// Appends `in` escaped for use as a URL path: everything but unreserved
// characters and "$&+,/:;=@" is percent-encoded.
void EscapePath(std::string_view in, std::string& out);

// A read-only view of a raw query string ("a=1&b&c=").
class Query {
 public:
  explicit Query(std::string_view raw) : raw_(raw) {}
  // True when some parameter has this (decoded) name, with or without a value.
  bool has(std::string_view name) const;
  // The decoded value of the first parameter with this name, or "" (and
  // found=false) when there is none.
  std::string get(std::string_view name, bool* found = nullptr) const;
  // The same value as it stands in the query, not decoded: for a caller
  // that decodes it into a buffer of its own.
  std::string_view raw(std::string_view name, bool* found = nullptr) const;

 private:
  std::string_view raw_;
};

}  // namespace http
