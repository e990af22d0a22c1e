/*
 * Runs the language-prefix middleware against made-up requests and checks its two outcomes: a
 * supported prefix is taken off and the request passed on, and anything else gets a 302. A
 * recording handler stands in for the routes and notes what reaches it, while the response
 * recorder keeps what was answered. Further tests cover control bytes in the redirect target, the
 * URL record shared with outer handlers, and the absence of heap allocations on the path that
 * passes requests on.
 */
#include "internal/components/translate/middleware.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "platform/base/testing/heap_count.h"
#include "platform/http/testing/response_recorder.h"
#include "platform/http/testing/test_request.h"

namespace translate {
namespace {

// One request as the server hands it over, and the recorder for its answer.
struct Exchange {
  Exchange(std::string_view method, std::string_view target, const char* accept_language)
      : req(method, target) {
    // Null leaves the header out altogether, which is not the same request as one with an empty
    // value.
    if (accept_language) req.header().add("Accept-Language", accept_language);
  }
  http::TestRequest req;
  http::ResponseRecorder rec;
};

// What the wrapped handler saw.
struct Seen {
  int calls = 0;
  std::string path, language, query;
  const Service* service = nullptr;
};

// Keeps a reference to `seen`, which must therefore outlive the handler. The fields are copied
// into strings, so they can be checked after the request is over.
http::Handler recording(Seen& seen) {
  return [&seen](http::ResponseWriter&, const http::Request& r) {
    ++seen.calls;
    seen.path = r.url->path;
    seen.language = Language(r.context());
    seen.query = r.url->raw_query;
    // The context gives a pointer to the stored pointer, or null when nothing is stored under the
    // key.
    const Service* const* s = r.context().value<const Service*>(translationServiceKey);
    seen.service = s ? *s : nullptr;
  };
}

// The order of the members matters: handler_ is built from service_ and seen_, so both have to be
// declared before it.
class MiddlewareTest : public ::testing::Test {
 protected:
  std::shared_ptr<const Service> service_ = New();
  Seen seen_;
  http::Handler handler_ = service_->Middleware(recording(seen_));
};

// The rest of the path is rebuilt from its non-empty segments, so "/de//x//y/" becomes "/x/y" and
// a bare "/de" becomes "/". Dot segments are kept as they are: "/de/%2E%2E/robots.txt" arrives as
// "/../robots.txt".
TEST_F(MiddlewareTest, PassesPrefixedRequestsOnWithoutThePrefix) {
  const struct {
    const char* method;
    const char* target;
    const char* accept_language;  // null: no header
    const char* path;
    const char* language;
    const char* query;
  } cases[] = {
      {"GET", "/de", "en", "/", "de", ""},
      {"GET", "/de/", nullptr, "/", "de", ""},
      {"GET", "/en/asdf", "de", "/asdf", "en", ""},
      {"GET", "/en/asdf/", nullptr, "/asdf", "en", ""},
      {"GET", "/en/a/b", nullptr, "/a/b", "en", ""},
      {"GET", "/de//x//y/", nullptr, "/x/y", "de", ""},
      {"GET", "//en/x", nullptr, "/x", "en", ""},
      {"GET", "/de/%2E%2E/robots.txt", nullptr, "/../robots.txt", "de", ""},
      {"POST", "/en/x", nullptr, "/x", "en", ""},
      {"GET", "/de?x=1", "en", "/", "de", "x=1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.target);
    // Assigns to the same object, so the reference held by handler_ stays good while the counts
    // start afresh.
    seen_ = {};
    Exchange e(c.method, c.target, c.accept_language);
    handler_(e.rec, e.req);
    ASSERT_EQ(seen_.calls, 1);
    // The recording handler writes nothing, so a committed response could only come from the
    // middleware.
    EXPECT_FALSE(e.rec.committed());
    EXPECT_EQ(seen_.path, c.path);
    EXPECT_EQ(seen_.language, c.language);
    EXPECT_EQ(seen_.query, c.query);
    EXPECT_EQ(seen_.service, service_.get());
  }
}

// Codes match whole segments and by case, so "/EN/asdf" and "/dee/x" count as unprefixed and keep
// their first segment behind the new prefix. The target is built from the decoded path:
// "/a%3f%23/b" is read as "/a?#/b" and written as "/a%3F%23/b", while the query is carried over
// undecoded. An empty query loses its "?".
TEST_F(MiddlewareTest, RedirectsRequestsWithoutPrefix) {
  const struct {
    const char* method;
    const char* target;
    const char* accept_language;  // null: no header
    const char* location;
    bool content_type;
    const char* body;
  } cases[] = {
      {"GET", "/", "en-US,en;q=0.9", "/en/", true, "<a href=\"/en/\">Found</a>.\n\n"},
      {"GET", "/", nullptr, "/de/", true, "<a href=\"/de/\">Found</a>.\n\n"},
      {"GET", "/asdf?x=1", "fr, en", "/en/asdf?x=1", true,
       "<a href=\"/en/asdf?x=1\">Found</a>.\n\n"},
      {"GET", "/asdf?", nullptr, "/de/asdf", true, "<a href=\"/de/asdf\">Found</a>.\n\n"},
      {"GET", "/EN/asdf", nullptr, "/de/EN/asdf", true, "<a href=\"/de/EN/asdf\">Found</a>.\n\n"},
      {"GET", "/fr/asdf", "fr-FR", "/de/fr/asdf", true, "<a href=\"/de/fr/asdf\">Found</a>.\n\n"},
      {"GET", "/dee/x", nullptr, "/de/dee/x", true, "<a href=\"/de/dee/x\">Found</a>.\n\n"},
      {"GET", "/a%20b", nullptr, "/de/a b", true, "<a href=\"/de/a b\">Found</a>.\n\n"},
      // An escaped "?" or "#" stays part of the path.
      {"GET", "/x%3Fy", nullptr, "/de/x%3Fy", true, "<a href=\"/de/x%3Fy\">Found</a>.\n\n"},
      {"GET", "/x%23y", nullptr, "/de/x%23y", true, "<a href=\"/de/x%23y\">Found</a>.\n\n"},
      {"GET", "/a%3f%23/b?q=%3F", "en", "/en/a%3F%23/b?q=%3F", true,
       "<a href=\"/en/a%3F%23/b?q=%3F\">Found</a>.\n\n"},
      {"HEAD", "/", nullptr, "/de/", true, ""},
      {"POST", "/asdf", nullptr, "/de/asdf", false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.target);
    seen_ = {};
    Exchange e(c.method, c.target, c.accept_language);
    handler_(e.rec, e.req);
    // A redirect ends the request; the wrapped handler must not run as well.
    EXPECT_EQ(seen_.calls, 0);
    EXPECT_EQ(e.rec.status(), 302);
    const http::Header& h = e.rec.result_header();
    EXPECT_EQ(h.get("Location"), c.location);
    // GET and HEAD carry the type of the short HTML body, though HEAD sends no body; POST has
    // neither.
    EXPECT_EQ(h.has("Content-Type"), c.content_type);
    if (c.content_type) {
      EXPECT_EQ(h.get("Content-Type"), "text/html; charset=utf-8");
    }
    EXPECT_EQ(e.rec.body(), c.body);
  }
}

// With two header lines only the first is looked at. "fr" names no supported language, so the
// default "de" wins although the second line asks for "en".
TEST_F(MiddlewareTest, RedirectReadsFirstAcceptLanguageOnly) {
  Exchange e("GET", "/x", "fr");
  e.req.header().add("Accept-Language", "en");
  handler_(e.rec, e.req);
  EXPECT_EQ(e.rec.result_header().get("Location"), "/de/x");
}

// The target comes from the decoded path, so it can hold CR, LF or NUL. It
// goes into the header map as it is: keeping such bytes off the wire is the
// server's header writer's job.
TEST_F(MiddlewareTest, RedirectKeepsControlBytesOfTheDecodedPath) {
  // The location is a std::string with an explicit length, since a C string would end at the NUL:
  // "/de/a\0b" is 7 bytes.
  const struct {
    const char* target;
    std::string location;
  } cases[] = {
      {"/%0d%0aSet-Cookie:x", "/de/\r\nSet-Cookie:x"},
      {"/a%00b", std::string("/de/a\0b", 7)},
  };
  for (const auto& c : cases) {
    Exchange e("GET", c.target, nullptr);
    handler_(e.rec, e.req);
    EXPECT_EQ(e.rec.status(), 302) << c.target;
    EXPECT_EQ(e.rec.result_header().get("Location"), c.location) << c.target;
    // The line break stays inside the Location value and does not turn into a header entry of its
    // own.
    EXPECT_FALSE(e.rec.result_header().has("Set-Cookie")) << c.target;
  }
}

// A value an earlier middleware stored, such as the request path as received.
struct earlierKey {
  int v = 0;
  friend bool operator==(earlierKey, earlierKey) = default;
};

TEST_F(MiddlewareTest, RewritesTheSharedURLRecordInPlace) {
  Exchange e("GET", "/en/asdf?x=1", nullptr);
  // Stored before the middleware runs, while the path still has its prefix.
  e.req.request().set_context(
      context::WithValue(e.req.root().context(), earlierKey{}, e.req.url().path));
  const http::URL* seen_url = nullptr;
  std::string earlier;
  http::Handler h = service_->Middleware([&](http::ResponseWriter&, const http::Request& r) {
    seen_url = r.url;
    const std::string_view* v = r.context().value<std::string_view>(earlierKey{});
    earlier = v ? std::string(*v) : "<none>";
  });
  h(e.rec, e.req);
  // The same address means the inner request shares the caller's URL record, so the rewrite is
  // visible outside the handler too.
  EXPECT_EQ(seen_url, &e.req.url());
  EXPECT_EQ(e.req.url().path, "/asdf");  // what the request-logging middleware reads afterwards
  EXPECT_EQ(e.req.url().raw_query, "x=1");
  // The rewrite overwrites the path's own buffer, so the old text survives only if the stored
  // value does not point into it.
  EXPECT_EQ(earlier, "/en/asdf");
}

TEST_F(MiddlewareTest, PrefixedRequestsDoNotAllocate) {
  // The first path is too long for a string's inline buffer, so a copy of it would show up as an
  // allocation.
  for (const char* target :
       {"/en/a//longer/path/than/a/small/string/", "/de", "/de/%2E%2E/robots.txt"}) {
    Exchange e("GET", target, "en");
    std::string_view language;
    http::Handler h =
        service_->Middleware([&language](http::ResponseWriter&, const http::Request& r) {
          language = Language(r.context());
        });
    // The request, recorder and handler are already built here, so the count covers the call
    // alone.
    const long before = testing_support::HeapAllocations();
    h(e.rec, e.req);
    EXPECT_EQ(testing_support::HeapAllocations() - before, 0) << target;
    // Set only by the wrapped handler, so this shows that the request was passed on and not
    // redirected.
    EXPECT_FALSE(language.empty()) << target;
  }
}

}  // namespace
}  // namespace translate
