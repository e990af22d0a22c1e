/*
 * Checks the multiplexer through its public calls: patterns are registered with handlers that
 * leave their name in a Trail, a request is served into a recorder, and the name tells which
 * pattern won. Most tests are tables run through Serve, which empties the Trail before each
 * request, so one case can't pass on another's notes. A handler holds a pointer to its Trail, so a
 * test declares the Trail before the mux. Tests with other needs, such as the heap count or the
 * request's own path values, call the mux directly.
 */
#include "platform/http/mux.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "platform/base/testing/heap_count.h"
#include "platform/http/testing/response_recorder.h"
#include "platform/http/testing/test_request.h"

namespace {

// Notes which handlers ran, in order, and the last "uid" value seen.
struct Trail {
  // Handlers append to it, so two of them running for one request would show as joined names.
  std::string routes;
  std::string uid;

  // The handler captures this, so the Trail must outlive the mux and stay where it is; name is
  // copied, so the caller's string may go.
  http::Handler note(std::string name) {
    return [this, name](http::ResponseWriter&, const http::Request& r) {
      routes += name;
      // Empty for a route without a "{uid}" wildcard, which the tables rely on.
      uid = r.path_value("uid");
    };
  }
};

// Serves one request and tells which pattern ran, or the redirect's target.
struct Routed {
  // route is empty when no handler ran, location when there was no redirect.
  std::string route, uid, location;
  int status;
};

Routed Serve(const http::ServeMux& mux, Trail& trail, std::string_view method,
             std::string_view target) {
  // Assigning leaves the object in place, so the pointers the handlers hold stay good.
  trail = {};
  http::TestRequest req(method, target);
  http::ResponseRecorder w;
  mux.serve(w, req);
  return {trail.routes, trail.uid, std::string(w.result_header().get("Location")), w.status()};
}

TEST(ServeMux, Precedence) {
  Trail trail;
  http::ServeMux mux;
  // This isn't the order of precedence: "/" comes first and "/a/{uid}" before "/a/b", yet neither
  // may take a request from the more specific pattern.
  for (const char* p :
       {"/", "/about", "GET /{uid}", "GET /h", "HEAD /h", "/a/", "/a/{uid}", "/a/b", "/a/{$}"})
    mux.handle(p, trail.note(p));
  // GET /about goes to "GET /{uid}" although "/about" is a literal, since the method group is
  // settled first. "get" is not GET, so just the method-less patterns are left for it. "/a/c%2Fd"
  // is split before it is decoded and stays one segment, and GET /a is served by "GET /{uid}"
  // instead of being redirected to "/a/".
  struct Case {
    const char* method;
    const char* target;
    const char* route;
    const char* uid;
  } cases[] = {
      {"GET", "/about", "GET /{uid}", "about"},
      {"HEAD", "/about", "GET /{uid}", "about"},
      {"POST", "/about", "/about", ""},
      {"GET", "/h", "GET /h", ""},
      {"HEAD", "/h", "HEAD /h", ""},
      {"get", "/h", "/", ""},
      {"GET", "/", "/", ""},
      {"POST", "/a/b", "/a/b", ""},
      {"POST", "/a/%62", "/a/b", ""},
      {"POST", "/a/c", "/a/{uid}", "c"},
      {"POST", "/a/c%2Fd", "/a/{uid}", "c/d"},
      {"POST", "/a/", "/a/{$}", ""},
      {"POST", "/a/c/d", "/a/", ""},
      {"GET", "/a", "GET /{uid}", "a"},
  };
  for (const Case& c : cases) {
    // Names the row in the output when a check below fails.
    SCOPED_TRACE(std::string(c.method) + " " + c.target);
    Routed got = Serve(mux, trail, c.method, c.target);
    EXPECT_EQ(got.route, c.route);
    EXPECT_EQ(got.uid, c.uid);
  }
}

// Paths of literals only are found by their path, among many routes added
// in any order; escaped paths and a literal "/" still compare by segment.
TEST(ServeMux, ExactPathsAmongManyRoutes) {
  Trail trail;
  http::ServeMux mux;
  // "/x%2Fy" is one segment holding a slash, so it must not be confused with "/x/{uid}", which
  // takes "/x/y".
  std::vector<std::string> patterns = {"/",    "GET /{uid}/q", "/x/{uid}",  "/x%2Fy",
                                       "/p/r", "/p/",          "GET /p/{$}"};
  // 17 and 40 share no factor, so this gives each number from 0 to 39 once, in mixed order (0, 17,
  // 34, 11, ...). A repeat would be a duplicate pattern, and handle would end the process.
  for (int i = 0; i < 40; ++i) patterns.push_back("/f/" + std::to_string((i * 17) % 40) + ".jpg");
  for (const std::string& p : patterns) mux.handle(p, trail.note(p));
  // "/f/40.jpg" is one past the last file and falls to "/". GET /p/q shows that a wildcard route
  // naming the method beats the method-less sub-tree "/p/".
  struct Case {
    const char* method;
    const char* target;
    const char* route;
    const char* uid;
  } cases[] = {
      {"GET", "/f/0.jpg", "/f/0.jpg", ""},   {"HEAD", "/f/39.jpg", "/f/39.jpg", ""},
      {"GET", "/f/%32.jpg", "/f/2.jpg", ""}, {"GET", "/f/40.jpg", "/", ""},
      {"GET", "/x%2Fy", "/x%2Fy", ""},       {"GET", "/x/y", "/x/{uid}", "y"},
      {"GET", "/p/r", "/p/r", ""},           {"GET", "/p/q", "GET /{uid}/q", "p"},
      {"GET", "/p/", "GET /p/{$}", ""},      {"POST", "/p/", "/p/", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.target);
    Routed got = Serve(mux, trail, c.method, c.target);
    EXPECT_EQ(got.route, c.route);
    EXPECT_EQ(got.uid, c.uid);
  }
}

// "GET /" covers every path, so it takes /a/b from the exact but method-less pattern, for HEAD
// too. POST has no pattern of its own and gets the literal.
TEST(ServeMux, MethodRoutesWinWhateverThePaths) {
  Trail trail;
  http::ServeMux mux;
  mux.handle("/a/b", trail.note("/a/b"));
  mux.handle("GET /", trail.note("GET /"));
  EXPECT_EQ(Serve(mux, trail, "GET", "/a/b").route, "GET /");
  EXPECT_EQ(Serve(mux, trail, "HEAD", "/a/b").route, "GET /");
  EXPECT_EQ(Serve(mux, trail, "POST", "/a/b").route, "/a/b");
}

TEST(ServeMux, TrailingSlashRedirect) {
  Trail trail;
  http::ServeMux mux;
  for (const char* p : {"/", "/a/", "GET /b/", "/d", "/d/", "/w/{uid}/"})
    mux.handle(p, trail.note(p));
  // "/" would match each of these paths, yet "/a" is sent on to the closer sub-tree "/a/". There
  // is no redirect where the sub-tree is for another method (POST /b) or the path has a pattern of
  // its own ("/d").
  struct Case {
    const char* method;
    const char* target;
    const char* route;
    const char* location;
  } cases[] = {
      {"POST", "/a", "", "/a/"},    {"GET", "/a?q=1", "", "/a/?q=1"},
      {"HEAD", "/b", "", "/b/"},    {"POST", "/b", "/", ""},
      {"GET", "/c", "/", ""},       {"GET", "/d", "/d", ""},
      {"GET", "/w/x", "", "/w/x/"}, {"GET", "/w/x/y", "/w/{uid}/", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.target);
    Routed got = Serve(mux, trail, c.method, c.target);
    EXPECT_EQ(got.route, c.route);
    EXPECT_EQ(got.location, c.location);
    // The handlers write nothing, which the recorder reports as 200.
    EXPECT_EQ(got.status, *c.location ? 301 : 200);
  }
}

TEST(ServeMux, UncleanPathsAreRedirected) {
  Trail trail;
  http::ServeMux mux;
  // This pattern matches every path, so a request that isn't redirected must reach it.
  mux.handle("/", trail.note("/"));
  // The trailing slash of the request decides the one in the target: "/a/b/.." becomes "/a", but
  // "/a/b/../" becomes "/a/".
  struct Case {
    const char* method;
    const char* target;
    const char* location;  // "" when the request is served as it is
  } cases[] = {
      {"GET", "/de//about", "/de/about"},
      {"GET", "/de/./about", "/de/about"},
      {"GET", "/x/../robots.txt", "/robots.txt"},
      {"GET", "/a/b/..", "/a"},
      {"GET", "/a/b/../", "/a/"},
      {"GET", "//", "/"},
      // The query goes along as it is; an empty one does not.
      {"POST", "/de//about?x=1&y", "/de/about?x=1&y"},
      {"GET", "/de//about?", "/de/about"},
      // Cleaning reads the escaped path: escapes stay as they came, and
      // escaped dots and slashes are no dot segments or separators.
      {"GET", "/de//a%20b%2F/", "/de/a%20b%2F/"},
      {"GET", "/de/%2E%2E/robots.txt", ""},
      {"GET", "/de/a%2F%2Fb", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.target);
    Routed got = Serve(mux, trail, c.method, c.target);
    EXPECT_EQ(got.location, c.location);
    EXPECT_EQ(got.status, *c.location ? 301 : 200);
    // A redirect must answer in place of the handler, not in addition to it.
    EXPECT_EQ(got.route, *c.location ? "" : "/");
  }
}

// A handler between two multiplexers that cuts the first segment off the
// decoded path, as a prefix middleware does: the inner one routes and cleans
// what the path has become.
TEST(ServeMux, InnerMuxSeesTheRewrittenPath) {
  Trail trail;
  // Shared, because AsHandler keeps a share of the mux inside the handler it returns.
  auto inner = std::make_shared<http::ServeMux>();
  inner->handle("GET /{uid}", trail.note("uid"));
  inner->handle("/", trail.note("rest"));
  http::ServeMux outer;
  outer.handle("/",
               [next = http::AsHandler(inner)](http::ResponseWriter& w, const http::Request& r) {
                 // The search starts at 1 to pass over the leading slash: "/de/a b" finds the one
                 // at 3 and becomes "/a b". A path of one segment becomes "/".
                 r.url->rewrite_path([](std::string& p) {
                   std::size_t second = p.find('/', 1);
                   p = second == std::string::npos ? "/" : p.substr(second);
                 });
                 next(w, r);
               });
  // The outer mux lets "%2E%2E" through as an ordinary segment. The rewritten path is decoded, so
  // the inner mux sees "/../robots.txt" and redirects. Its target lacks "/de", which it never saw,
  // but keeps the query.
  struct Case {
    const char* target;
    const char* route;
    const char* uid;
    const char* location;
  } cases[] = {
      {"/de/a%20b", "uid", "a b", ""},
      {"/de/a/b", "rest", "", ""},
      {"/de/%2E%2E/robots.txt", "", "", "/robots.txt"},
      {"/de/x/%2e/y?q", "", "", "/x/y?q"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    Routed got = Serve(outer, trail, "GET", c.target);
    EXPECT_EQ(got.route, c.route);
    EXPECT_EQ(got.uid, c.uid);
    EXPECT_EQ(got.location, c.location);
  }
}

TEST(ServeMux, StarTargetIsABadRequest) {
  // With HTTP/1.1 the refusal also carries "Connection: close"; with 1.0 the header is absent.
  for (int minor : {1, 0}) {
    SCOPED_TRACE(minor);
    Trail trail;
    http::ServeMux mux;
    mux.handle("/", trail.note("/"));
    http::TestRequest req("GET", "*");
    req.request().proto_minor = minor;
    http::ResponseRecorder w;
    mux.serve(w, req);
    EXPECT_EQ(w.status(), 400);
    EXPECT_EQ(w.body(), "");
    // get gives an empty string for a missing header as well, so has is needed to tell missing
    // from empty.
    EXPECT_EQ(w.result_header().has("Connection"), minor == 1);
    EXPECT_EQ(w.result_header().get("Connection"), minor == 1 ? "close" : "");
    EXPECT_EQ(trail.routes, "");
  }
}

TEST(ServeMux, PathValuesGoToTheHandlersCopyOnly) {
  Trail trail;
  http::ServeMux mux;
  mux.handle("GET /{uid}", trail.note("uid"));
  http::TestRequest req("GET", "/about");
  http::ResponseRecorder w;
  mux.serve(w, req);
  EXPECT_EQ(trail.uid, "about");
  // The request passed to serve stays unchanged; the handler read the value from a copy.
  EXPECT_EQ(req.request().path_value("uid"), "");
}

TEST(ServeMux, NoMatchIsNotFound) {
  Trail trail;
  http::ServeMux mux;
  mux.handle("/x", trail.note("/x"));
  // "/x" matches exactly, so "/x/" is not found, and no redirect takes the slash off.
  for (const char* target : {"/y", "/x/"}) {
    SCOPED_TRACE(target);
    http::TestRequest req("GET", target);
    http::ResponseRecorder w;
    mux.serve(w, req);
    EXPECT_EQ(w.status(), 404);
    EXPECT_EQ(w.body(), "404 page not found\n");
    EXPECT_EQ(trail.routes, "");
  }
}

// A writer that keeps nothing, so that only the mux could allocate.
class NullWriter final : public http::ResponseWriter {
 public:
  http::Header& header() override { return header_; }
  void write_header(int) override {}
  base::Error write(std::string_view) override { return {}; }
  base::Error flush() override { return {}; }

 private:
  // A member, since header() has to return a reference that outlives the call.
  http::Header header_;
};

TEST(ServeMux, RoutingAllocatesNothing) {
  std::string uid;
  http::ServeMux mux;
  mux.handle("/", [](http::ResponseWriter&, const http::Request&) {});
  mux.handle("/a/b", [](http::ResponseWriter&, const http::Request&) {});
  mux.handle("GET /a/{uid}", [&uid](http::ResponseWriter&, const http::Request& r) {
    uid.assign(r.path_value("uid"));
  });
  // Makes room before the counting starts, so that the handler's assign doesn't add an allocation
  // of its own.
  uid.reserve(64);
  for (const char* target : {"/a/x%20y", "/a/b/c", "/"}) {
    SCOPED_TRACE(target);
    http::TestRequest req("GET", target);
    NullWriter w;
    // Read after the request and the writer are built, so that the difference covers serve alone.
    long before = testing_support::HeapAllocations();
    mux.serve(w, req);
    EXPECT_EQ(testing_support::HeapAllocations() - before, 0);
  }
  // Just the first target reaches the wildcard route; the other two go to "/" and leave the value
  // as it was.
  EXPECT_EQ(uid, "x y");
}

TEST(ServeMux, Registration) {
  // A pattern may overlap a registered one as long as the two differ in some request: "/taken/"
  // also covers what lies below, and "POST /taken" names a method. A wildcard's name makes no
  // difference, so "GET /{id}" repeats "GET /{uid}", and "/tak%65n" decodes to "/taken".
  struct Case {
    const char* pattern;
    bool ok;
  } cases[] = {
      {"GET /x", true},
      {"/{$}", true},
      {"/taken/", true},
      {"POST /taken", true},
      {"HEAD /{uid}", true},
      {"/{uid}", true},
      {"/de/", true},
      {"/a/{x}", true},
      {"/a/{x}/{y}/", true},
      {"", false},
      {"about", false},
      {"GET", false},
      {"GET  /x", false},
      {" /x", false},
      {"GE(T /x", false},
      {"/{", false},
      {"/{}", false},
      {"/{a", false},
      {"/a}", false},
      {"/x{a}", false},
      {"/{a}x", false},
      {"/{{a}}", false},
      {"/{a-b}", false},
      {"/{a...}", false},
      {"/{$}/x", false},
      {"/x/{$}/", false},
      {"/{a}/{a}", false},
      {"/{a}/{b}/{c}/{d}/{e}", false},
      {"/a//b", false},
      {"/%zz", false},
      // The same requests as a pattern registered before.
      {"/taken", false},
      {"/tak%65n", false},
      {"GET /{id}", false},
      {"/a/{y}/", false},
      {"/de/{$}", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    Trail trail;
    // A new mux for each row, so that a row clashes with the four patterns below and not with
    // earlier rows.
    http::ServeMux mux;
    for (const char* p : {"/taken", "GET /{uid}", "/a/{x}/", "/de/{$}"})
      ASSERT_FALSE(mux.add(p, trail.note(p)));
    base::Error err = mux.add(c.pattern, trail.note(c.pattern));
    EXPECT_EQ(!err, c.ok) << err.message();
    // An empty pattern is found in any message, so checking it would prove nothing.
    if (err && *c.pattern) {
      EXPECT_NE(err.message().find(c.pattern), std::string::npos)
          << "the message names the pattern";
    }
  }
}

TEST(ServeMuxDeathTest, HandleEndsStartUpOnABadPattern) {
  Trail trail;
  http::ServeMux mux;
  // The statement runs in a child process, so the test itself lives on. The brace is escaped
  // because it is an operator in the regular expression.
  EXPECT_EXIT(mux.handle("/{a", trail.note("x")), ::testing::ExitedWithCode(2),
              "http: .*\"/\\{a\"");
}

}  // namespace
