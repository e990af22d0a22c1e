/*
 * Cleans paths in one pass from left to right, building the result in a new string and cutting it
 * back at each "..". IsCleanRootedPath answers from the path alone whether that pass would change
 * anything, so the two must agree on every rule.
 */
#include "platform/http/path.h"

#include <algorithm>

namespace http {

namespace {

std::string clean(std::string_view p) {
  if (p.empty()) return ".";
  const bool rooted = p[0] == '/';
  const std::size_t n = p.size();
  std::string out;
  out.reserve(n);
  // Bytes of out before dotdot can't be removed: the root, or leading ".." elements. For "a/../.."
  // the first ".." removes "a"; the second finds nothing, is written out and moves dotdot to 2.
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

}  // namespace

std::string CleanPath(std::string_view path, TrailingSlash slash) {
  std::string out = clean(path);
  if (slash == TrailingSlash::kKeep && path.ends_with('/') && !out.ends_with('/'))
    out.push_back('/');
  return out;
}

bool IsCleanRootedPath(std::string_view p, TrailingSlash slash) {
  if (p.empty() || p[0] != '/') return false;
  if (p.size() == 1) return true;
  if (p.back() == '/') {
    if (slash == TrailingSlash::kDrop) return false;
    p.remove_suffix(1);
  }
  // Running up to i == size catches an empty last element: "/a//" has lost one slash here, and the
  // second round sees "" at 3.
  for (std::size_t i = 1; i <= p.size();) {
    const std::size_t end = std::min(p.find('/', i), p.size());
    const std::string_view elem = p.substr(i, end - i);
    if (elem.empty() || elem == "." || elem == "..") return false;
    i = end + 1;
  }
  return true;
}

std::string_view RootedPath(std::string_view path, std::string& buf) {
  if (path.starts_with('/')) return path;
  // path must not point into buf, which is emptied first.
  buf.clear();
  buf.push_back('/');
  buf += path;
  return buf;
}

}  // namespace http
