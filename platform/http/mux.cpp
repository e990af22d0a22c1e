#include "platform/http/mux.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory_resource>

#include "platform/base/ascii.h"
#include "platform/http/error.h"
#include "platform/http/path.h"
#include "platform/http/redirect.h"
#include "platform/http/url.h"

namespace http {

namespace {

// Whether an escape in `path` stands for "/", which a segment may hold.
bool HasEscapedSlash(std::string_view path) {
  for (std::size_t i = path.find('%'); i != std::string_view::npos; i = path.find('%', i + 1))
    if (i + 2 < path.size() && path[i + 1] == '2' && (path[i + 2] == 'F' || path[i + 2] == 'f'))
      return true;
  return false;
}

// As many path values as a Request holds.
constexpr std::size_t kMaxWildcards = 4;

// The segments of an escaped path, as views: "/" has one empty segment, "/a/"
// has "a" and an empty one. With extra_slash the path is read as if it ended
// in one more "/".
class Segments {
 public:
  Segments(std::string_view path, bool extra_slash) : rest_(path.substr(1)), extra_(extra_slash) {}

  bool next(std::string_view& seg) {
    if (pos_ <= rest_.size()) {
      std::size_t slash = std::min(rest_.find('/', pos_), rest_.size());
      seg = rest_.substr(pos_, slash - pos_);
      pos_ = slash + 1;
      return true;
    }
    if (!extra_) return false;
    extra_ = false;
    seg = {};
    return true;
  }

 private:
  std::string_view rest_;
  std::size_t pos_ = 0;
  bool extra_;
};

void redirect_keeping_query(ResponseWriter& w, const Request& r, std::string target) {
  AppendQuery(target, r.url->raw_query);
  Redirect(w, r, target, 301);
}

// A wildcard name: letters, digits and "_", not starting with a digit.
bool is_name(std::string_view s) {
  if (s.empty() || base::ascii::IsDigit(s[0])) return false;
  for (char c : s)
    if (!base::ascii::IsAlnum(c) && c != '_') return false;
  return true;
}

bool applies(std::string_view route_method, std::string_view method) {
  return route_method.empty() || route_method == method ||
         (method == "HEAD" && route_method == "GET");
}

}  // namespace

struct ServeMux::Captures {
  std::string_view raw[kMaxWildcards];
  std::size_t n = 0;
};

bool ServeMux::Route::match(std::string_view path, bool extra_slash, Captures* caps) const {
  if (caps) caps->n = 0;
  Segments segs(path, extra_slash);
  std::string_view seg;
  for (const Segment& s : segments) {
    if (!segs.next(seg)) return false;
    if (!s.wildcard) {
      // Escaped paths hold only well-formed escapes (URL::escaped_path).
      if (!PercentDecodedEquals(seg, s.text)) return false;
    } else {
      if (seg.empty()) return false;
      if (caps) caps->raw[caps->n++] = seg;
    }
  }
  // A sub-tree needs something below it, if only the trailing slash.
  return segs.next(seg) == subtree;
}

int ServeMux::Route::rank(std::size_t i) const {
  if (i < segments.size()) return segments[i].wildcard ? 2 : 1;
  return subtree ? 3 : 0;
}

bool ServeMux::Route::same_requests(const Route& o) const {
  if (method != o.method || subtree != o.subtree || segments.size() != o.segments.size())
    return false;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    const Segment &a = segments[i], &b = o.segments[i];
    if (a.wildcard != b.wildcard || (!a.wildcard && a.text != b.text)) return false;
  }
  return true;
}

base::Error ServeMux::add(std::string_view pattern, Handler h) {
  auto fail = [&](std::string_view why) {
    return base::Error::Text("parsing \"" + std::string(pattern) + "\": " + std::string(why));
  };
  if (pattern.empty()) return base::Error::Text("empty pattern");
  if (!h) return fail("no handler");

  Route route;
  route.pattern = pattern;
  route.handler = std::move(h);
  std::string_view path = pattern;
  if (!pattern.starts_with('/')) {
    std::size_t space = pattern.find(' ');
    if (space == std::string_view::npos) return fail("path must begin with \"/\"");
    std::string_view method = pattern.substr(0, space);
    if (!base::ascii::IsToken(method)) return fail("bad method");
    route.method = method;
    path = pattern.substr(space + 1);
    if (!path.starts_with('/')) return fail("path must begin with \"/\"");
  }

  std::string_view rest = path.substr(1);
  route.subtree = rest.empty() || rest.ends_with('/');
  if (!rest.empty() && route.subtree) rest.remove_suffix(1);
  std::size_t wildcards = 0;
  while (!rest.empty()) {
    std::size_t slash = rest.find('/');
    std::string_view seg = rest.substr(0, slash);
    const bool last = slash == std::string_view::npos;
    rest = last ? std::string_view() : rest.substr(slash + 1);
    if (seg.empty()) return fail("empty segment");

    if (seg.find_first_of("{}") == std::string_view::npos) {
      Segment literal;
      if (!PercentDecode(seg, literal.text)) return fail("bad percent-escape");
      route.segments.push_back(std::move(literal));
      continue;
    }
    std::string_view name = seg.substr(1, seg.size() - 2);
    if (seg.size() < 2 || seg.front() != '{' || seg.back() != '}' ||
        name.find_first_of("{}") != std::string_view::npos)
      return fail("bad wildcard segment");
    if (name == "$") {
      if (!last || route.subtree) return fail("{$} not at the end");
      route.segments.push_back({});
      continue;
    }
    if (name.empty()) return fail("empty wildcard name");
    if (!is_name(name)) return fail("bad wildcard name \"" + std::string(name) + "\"");
    for (const Segment& s : route.segments)
      if (s.wildcard && s.text == name)
        return fail("duplicate wildcard name \"" + std::string(name) + "\"");
    if (++wildcards > kMaxWildcards) return fail("too many wildcards");
    route.segments.push_back({true, std::string(name)});
  }

  // A route of literals alone can match the same requests only as another
  // such route of its method and path; any other only as another of those.
  std::string exact_path;
  route.exact = !route.subtree;
  for (const Segment& s : route.segments) {
    if (s.wildcard || s.text.find('/') != std::string::npos) route.exact = false;
    exact_path += '/';
    exact_path += s.text;
  }
  auto group = std::find_if(exact_.begin(), exact_.end(),
                            [&](const auto& g) { return g.first == route.method; });
  const Route* same = nullptr;
  if (route.exact) {
    if (group != exact_.end())
      if (auto it = group->second.find(exact_path); it != group->second.end()) same = it->second;
  } else {
    for (const Route* other : walked_)
      if (route.same_requests(*other)) same = other;
  }
  if (same)
    return base::Error::Text("pattern \"" + route.pattern + "\" matches the same requests as \"" +
                             same->pattern + "\"");

  // Kept sorted by the kinds of their segments, left to right: of two routes
  // that match one request, the earlier is the more specific.
  auto precedes = [](const Route& a, const Route& b) {
    for (std::size_t i = 0;; ++i) {
      int x = a.rank(i), y = b.rank(i);
      if (x != y) return x < y;
      if (i >= a.segments.size()) return false;
    }
  };
  auto owned = std::make_unique<Route>(std::move(route));
  const Route* added = owned.get();
  routes_.insert(std::upper_bound(routes_.begin(), routes_.end(), *added,
                                  [&](const Route& r, const std::unique_ptr<Route>& o) {
                                    return precedes(r, *o);
                                  }),
                 std::move(owned));
  // A literal holding "/" (from "%2F") is left to the walk, which compares
  // segments.
  if (!added->exact) {
    walked_.insert(
        std::upper_bound(walked_.begin(), walked_.end(), *added,
                         [&](const Route& r, const Route* o) { return precedes(r, *o); }),
        added);
  } else {
    if (group == exact_.end()) group = exact_.insert(exact_.end(), {added->method, {}});
    group->second.emplace(std::move(exact_path), added);
  }
  return {};
}

const ServeMux::Route* ServeMux::find_exact(std::string_view method, std::string_view path) const {
  for (const auto& [m, paths] : exact_) {
    if (m != method) continue;
    auto it = paths.find(path);
    return it == paths.end() ? nullptr : it->second;
  }
  return nullptr;
}

void ServeMux::handle(std::string_view pattern, Handler h) {
  if (base::Error err = add(pattern, std::move(h))) {
    std::fprintf(stderr, "http: %s\n", err.message().c_str());
    std::exit(2);
  }
}

const ServeMux::Route* ServeMux::find(std::string_view method, std::string_view path,
                                      Captures& caps) const {
  std::string_view groups[3];
  std::size_t n = 0;
  groups[n++] = method;
  if (method == "HEAD") groups[n++] = "GET";
  groups[n++] = "";
  // Without escapes the path's segments are their decoded selves; with
  // escapes, but none that makes a "/", its decoded path is theirs joined.
  const bool plain = path.find('%') == std::string_view::npos;
  std::string decoded;
  const bool literal = plain || (!HasEscapedSlash(path) && PercentDecode(path, decoded));
  const std::string_view exact_path = plain ? path : std::string_view(decoded);
  for (std::size_t g = 0; g < n; ++g) {
    if (literal) {
      if (const Route* route = find_exact(groups[g], exact_path)) {
        caps.n = 0;
        return route;
      }
      for (const Route* route : walked_)
        if (route->method == groups[g] && route->match(path, false, &caps)) return route;
      continue;
    }
    for (const auto& route : routes_)
      if (route->method == groups[g] && route->match(path, false, &caps)) return route.get();
  }
  return nullptr;
}

// Whether path + "/" is exactly the top of a sub-tree pattern other than "/".
bool ServeMux::slash_redirect(std::string_view method, std::string_view path) const {
  const auto depth = static_cast<std::size_t>(std::count(path.begin(), path.end(), '/'));
  for (const Route* r : walked_) {  // a sub-tree is never an exact route
    const Route& route = *r;
    if (route.subtree && route.segments.size() == depth && applies(route.method, method) &&
        route.match(path, true, nullptr))
      return true;
  }
  return false;
}

void ServeMux::serve(ResponseWriter& w, const Request& r) const {
  if (r.target == "*") {
    if (r.proto_at_least(1, 1)) w.header().set("Connection", "close");
    w.write_header(400);
    return;
  }

  std::string_view path = r.url->escaped_path();
  if (!IsCleanRootedPath(path, TrailingSlash::kKeep)) {
    std::string rooted;
    redirect_keeping_query(w, r, CleanPath(RootedPath(path, rooted), TrailingSlash::kKeep));
    return;
  }

  Captures caps;
  const Route* route = find(r.method, path, caps);
  if ((!route || route->subtree) && !path.ends_with('/') && slash_redirect(r.method, path)) {
    std::string target(path);
    target.push_back('/');
    redirect_keeping_query(w, r, std::move(target));
    return;
  }
  if (!route) {
    WriteError(w, "404 page not found", 404);
    return;
  }
  if (caps.n == 0) {
    route->handler(w, r);
    return;
  }

  // The values go into the request's arena: the escaped path they come from
  // may be rebuilt when a later handler rewrites the URL.
  Request matched = r;
  std::pmr::memory_resource& arena = r.context().arena();
  std::size_t k = 0;
  for (const Segment& s : route->segments) {
    if (!s.wildcard) continue;
    std::string_view raw = caps.raw[k++];
    char* value = static_cast<char*>(arena.allocate(raw.size(), 1));
    std::size_t len = 0;
    PercentDecode(raw, value, len);
    matched.set_path_value(s.text, std::string_view(value, len));
  }
  route->handler(w, matched);
}

Handler AsHandler(std::shared_ptr<const ServeMux> mux) {
  return [mux = std::move(mux)](ResponseWriter& w, const Request& r) { mux->serve(w, r); };
}

}  // namespace http
