#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/base/error.h"
#include "platform/http/handler.h"

namespace http {

// A request multiplexer. A pattern is an optional method and one space, then a
// path whose segments are literals, "{name}" (one non-empty segment, read
// with Request::path_value) or a final "{$}" (the path ends after the slash
// before it). A path ending in "/" is a sub-tree: it matches itself and
// everything below; any other path matches exactly.
//
// Patterns naming the request's method are tried first (for HEAD, then the GET
// patterns), method-less ones only when none of those matches; within a group
// a literal segment beats a wildcard, which beats a sub-tree. Unclean paths
// are redirected (301) to their clean form.
//
// Routes are registered at start-up; serve() only reads, so one mux serves
// any number of threads.
class ServeMux {
 public:
  // Fails for a malformed pattern or one that matches exactly the same
  // requests as a pattern already registered.
  base::Error add(std::string_view pattern, Handler h);
  // Like add; a failure is a programming fault and ends the process (status 2).
  void handle(std::string_view pattern, Handler h);

  void serve(ResponseWriter& w, const Request& r) const;

 private:
  struct Captures;
  struct Segment {
    bool wildcard = false;
    std::string text;  // decoded literal, or the wildcard's name
  };
  struct Route {
    std::string pattern;
    std::string method;             // empty: every method
    std::vector<Segment> segments;  // "{$}" is stored as a final empty literal
    bool subtree = false;
    bool exact = false;  // in exact_: literals only, not a sub-tree
    Handler handler;

    // Whether the escaped path (with one more "/" when extra_slash) matches;
    // fills caps with the raw segments of the wildcards.
    bool match(std::string_view path, bool extra_slash, Captures* caps) const;
    // The kind of element i: end of path, literal, wildcard, sub-tree rest.
    int rank(std::size_t i) const;
    bool same_requests(const Route& o) const;
  };

  struct PathHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
  };
  using ExactPaths = std::unordered_map<std::string, const Route*, PathHash, std::equal_to<>>;

  const Route* find(std::string_view method, std::string_view path, Captures& caps) const;
  const Route* find_exact(std::string_view method, std::string_view path) const;
  bool slash_redirect(std::string_view method, std::string_view path) const;

  // Every route, in order of precedence within a method group; each lives
  // in a place of its own, so that the indexes below keep pointing at it as
  // routes are added.
  std::vector<std::unique_ptr<Route>> routes_;
  // The routes of one path without wildcards, by method and path: of the
  // routes of a method group that match such a path, it is the first, so a
  // path finds it without a walk over every asset's route.
  std::vector<std::pair<std::string, ExactPaths>> exact_;
  std::vector<const Route*> walked_;  // the other routes, in order
};

// A handler that serves through `mux`, keeping it alive as long as the handler.
Handler AsHandler(std::shared_ptr<const ServeMux> mux);

}  // namespace http
