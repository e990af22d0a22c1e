/*
 * Checks the layouts by the bytes they produce, either against fixture files or against strings
 * spelled out here. RenderTest sends a request through the real middlewares into the sample's page
 * source, whose view goes to Render, and collects the response together with what was printed to
 * stdout. The log is captured for the whole life of the fixture, so tests that count lines clear
 * it before each request. Head and Base are also rendered directly, without a request.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "internal/components/page/sample.h"
#include "internal/components/translate/context.h"
#include "internal/components/translate/middleware.h"
#include "internal/templer/middleware.h"
#include "platform/http/testing/response_recorder.h"
#include "platform/http/testing/test_request.h"
#include "platform/log/log.h"
#include "platform/log/testing/captured_lines.h"
#include "web/layouts/base.h"
#include "web/layouts/head.h"
#include "web/layouts/languages.h"
#include "web/layouts/live_reload.h"
#include "web/layouts/render.h"

namespace layouts {
namespace {

// Opened in binary mode so that the comparison is byte for byte. A missing file fails the test
// with its name and yields an empty string, so the comparison after it fails as well.
std::string ReadFixture(const std::string& name) {
  std::ifstream in(std::string(QUILL_TESTDATA) + "/" + name, std::ios::binary);
  EXPECT_TRUE(in) << name;
  return {std::istreambuf_iterator<char>(in), {}};
}

// The fixtures list the language links de first; the service may give either order.
std::string DeFirst(std::string body) {
  // Matches only the start of each address, so it finds /de and /de/asdf alike. A body that lacks
  // either link, or already has de first, comes back unchanged.
  const std::size_t de = body.find(R"(<a href="/de)"), en = body.find(R"(<a href="/en)");
  if (de == std::string::npos || en == std::string::npos || en > de) return body;
  const std::size_t de_end = body.find("</a>", de) + 4;
  // Moves the de link in front of everything from the en link on: with E and D for the two links,
  // "E D" becomes "D E". This relies on the two links standing directly next to each other.
  std::rotate(body.begin() + en, body.begin() + de, body.begin() + de_end);
  return body;
}

// Everything written to file descriptor 1 while it lives.
class StdoutCapture {
 public:
  // Puts a pipe in place of descriptor 1, below stdio, because the layout line is written to the
  // descriptor itself.
  StdoutCapture() {
    // Text still buffered from before would otherwise be flushed into the pipe later and be taken
    // for output of the request.
    std::fflush(stdout);
    saved_ = ::dup(STDOUT_FILENO);
    EXPECT_EQ(::pipe(fds_), 0);
    ::dup2(fds_[1], STDOUT_FILENO);
    ::close(fds_[1]);
  }
  // Ends the capture and returns its text. It must be called exactly once, as nothing else
  // restores stdout. Restoring it also closes the last write end of the pipe, since the
  // constructor closed the other one; without that the read loop would wait forever instead of
  // seeing the end. Nothing is read before this point, so the output has to fit into the pipe's
  // buffer, which a single layout line does.
  std::string take() {
    ::dup2(saved_, STDOUT_FILENO);
    ::close(saved_);
    std::string text;
    char buf[256];
    for (ssize_t n; (n = ::read(fds_[0], buf, sizeof buf)) > 0;) text.append(buf, n);
    ::close(fds_[0]);
    return text;
  }

 private:
  // The real stdout, kept open so that take() can put it back.
  int saved_ = -1;
  int fds_[2] = {-1, -1};
};

using Headers = std::vector<std::pair<std::string, std::string>>;
const Headers kNoHeaders;
const Headers kHX{{"HX-Request", "true"}};

// All that one request left behind. Each Vary value is its own entry in vary, so a header added
// twice would be noticed.
struct Response {
  int status = 0;
  std::string content_type, body, stdout_text;
  std::vector<std::string> vary;
};

// The sample's pages, as its page source shows them.
enum class Page { kHome, kAsdf };

// Serves pages through the middlewares the server puts in front of the page
// handlers: the request path, then the language prefix.
class RenderTest : public ::testing::Test {
 protected:
  // Runs one GET request and gathers its results. The page is chosen by `page`, not by the target,
  // so a test has to pass a target that fits it; the target decides the language, the links and
  // the query.
  Response Serve(std::string_view target, Page page, const Headers& headers = kNoHeaders,
                 bool canceled = false) {
    http::TestRequest r("GET", target);
    for (const auto& [name, value] : headers) r.header().add(name, value);
    // Cancelled before the chain starts, so the render meets a context that has already ended.
    if (canceled) r.root().cancel();

    // Joins the page source to the layouts: the sample calls it with a view, and Render then picks
    // the form to write from the request's headers.
    struct Show final : page::Show {
      Show(http::ResponseWriter& w, const http::Request& r) : w(w), r(r) {}
      void operator()(const View& v) const override { Render(r.context(), w, r, v); }
      http::ResponseWriter& w;
      const http::Request& r;
    };
    // The order matters: templer's middleware is outermost and sets up the request path before the
    // language service runs inside it. The handler's own w and r hide the outer ones, so the page
    // renders with the context the middlewares prepared and not with the bare test request's.
    const http::Handler chain = templer::Middleware(
        service_->Middleware([&](http::ResponseWriter& w, const http::Request& r) {
          const base::Error err = page == Page::kHome
                                      ? sample_.ShowHome(r.context(), Show(w, r))
                                      : sample_.ShowPage(r.context(), "asdf", Show(w, r));
          EXPECT_FALSE(err);
        }));
    http::ResponseRecorder rec;
    // Starts just before the chain and is taken right after it, so only output from handling the
    // request is caught and later test messages reach the real stdout.
    StdoutCapture out;
    chain(rec, r);
    const std::string printed = out.take();
    std::vector<std::string> vary;
    rec.result_header().each("Vary", [&](std::string_view v) { vary.emplace_back(v); });
    return {rec.status(), std::string(rec.result_header().get("Content-Type")), rec.body(), printed,
            vary};
  }

  // `c` rendered alone in the context that a page at `target` renders in,
  // and how many "path for lang" lines it logged.
  std::pair<std::string, std::size_t> RenderAt(std::string_view target, const html::Component& c) {
    http::TestRequest r("GET", target);
    http::ResponseRecorder rec;
    // Drops the lines of earlier renders, so the count returned belongs to this one alone.
    log_.lines.clear();
    templer::Middleware(service_->Middleware([&](http::ResponseWriter& w, const http::Request& r) {
      EXPECT_FALSE(c.render(r.context(), w));
    }))(rec, r);
    return {rec.body(), log_.count("path for lang")};
  }

  std::shared_ptr<const translate::Service> service_ = translate::New();
  // Collects lines across all requests of a test. Clear `lines` before a request whose lines are
  // to be counted.
  logging::testing::CapturedLines log_;
  const page::Sample sample_;
  const Page home_ = Page::kHome;
  const Page asdf_ = Page::kAsdf;
};

// Covers both sample pages in both forms. Only the document needs its links put in order, but
// DeFirst is applied to each row alike.
TEST_F(RenderTest, PagesMatchTheExpectedBytes) {
  const struct {
    const char* target;
    Page page;
    bool hx;
    const char* fixture;
  } cases[] = {
      {"/de/", Page::kHome, false, "de_home.html"},
      {"/de/", Page::kHome, true, "de_home.fragment.html"},
      {"/de/asdf", Page::kAsdf, false, "de_asdf.html"},
      {"/de/asdf", Page::kAsdf, true, "de_asdf.fragment.html"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fixture);
    const Response resp = Serve(c.target, c.page, c.hx ? kHX : kNoHeaders);
    EXPECT_EQ(resp.status, 200);
    EXPECT_EQ(resp.content_type, "text/html; charset=utf-8");
    EXPECT_EQ(DeFirst(resp.body), ReadFixture(c.fixture));
  }
}

TEST_F(RenderTest, FullHomePageHoldsTheTilesInMain) {
  const Response resp = Serve("/en/", home_);
  // The German fixture serves for the English page too: the tiles are expected to be the same in
  // both languages.
  const std::string tiles = ReadFixture("de_home.fragment.html");
  const std::string main = R"(<main class="text-white">)" + tiles + "</main></body></html>";
  // Comparing the end of the body also proves that nothing follows the tiles inside main.
  EXPECT_TRUE(resp.body.ends_with(main)) << resp.body;
  EXPECT_TRUE(resp.body.starts_with(R"(<!doctype html><html lang="en">)"));
}

TEST_F(RenderTest, OnlyTheExactHeaderValueTrueGivesTheFragment) {
  const struct {
    const char* name;
    // Null sends no header at all, while "" sends one with an empty value; both give the document.
    const char* value;  // null: no header
    bool fragment;
  } cases[] = {
      {"HX-Request", "true", true},  {"hx-request", "true", true},   {"HX-Request", "True", false},
      {"HX-Request", "TRUE", false}, {"HX-Request", " true", false}, {"HX-Request", "false", false},
      {"HX-Request", "", false},     {"HX-Request", nullptr, false},
  };
  const std::string fragment = ReadFixture("de_asdf.fragment.html");
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + ": " + (c.value ? c.value : "(none)"));
    Headers headers;
    if (c.value) headers.emplace_back(c.name, c.value);
    const Response resp = Serve("/de/asdf", asdf_, headers);
    if (c.fragment)
      EXPECT_EQ(resp.body, fragment);
    else
      EXPECT_EQ(DeFirst(resp.body), ReadFixture("de_asdf.html"));
  }
}

// htmx asks with both headers when its history cache misses and puts the
// answer in place of the whole body; caches must keep the two forms apart.
TEST_F(RenderTest, HistoryRestoreGetsTheDocumentAndEveryFormNamesItsHeaders) {
  // A restore header of exactly "true" wins over HX-Request, so both together give the document.
  // Any other restore value, such as "True", counts as absent and leaves the choice to HX-Request.
  const struct {
    Headers headers;
    bool fragment;
    // An absent header is logged as an empty value, which the log writes as two quotes.
    const char* logged;  // the debug line's value: HX-Request's, as before
  } cases[] = {
      {{}, false, R"("")"},
      {{{"HX-Request", "true"}}, true, "true"},
      {{{"HX-History-Restore-Request", "true"}}, false, R"("")"},
      {{{"HX-Request", "true"}, {"HX-History-Restore-Request", "true"}}, false, "true"},
      {{{"hx-request", "true"}, {"hx-history-restore-request", "true"}}, false, "true"},
      {{{"HX-Request", "true"}, {"HX-History-Restore-Request", "false"}}, true, "true"},
      {{{"HX-Request", "true"}, {"HX-History-Restore-Request", "True"}}, true, "true"},
      {{{"HX-Request", "false"}, {"HX-History-Restore-Request", "true"}}, false, "false"},
  };
  const std::string fragment = ReadFixture("de_asdf.fragment.html");
  const std::string document = ReadFixture("de_asdf.html");
  // The line looked for is logged at debug level. The level is not part of the fixture, so it is
  // set back at the end; the loop uses EXPECT and not ASSERT so that the reset is always reached.
  logging::SetLevel(logging::Level::Debug);
  for (const auto& c : cases) {
    std::string trace;
    for (const auto& [name, value] : c.headers) trace += name + ": " + value + "; ";
    SCOPED_TRACE(trace);
    log_.lines.clear();
    const Response resp = Serve("/de/asdf", asdf_, c.headers);
    EXPECT_EQ(DeFirst(resp.body), c.fragment ? fragment : document);
    // Expected in every row, even without either header, because a cache has to know what the
    // answer depends on whichever form it stores.
    EXPECT_EQ(resp.vary, std::vector<std::string>{"HX-Request, HX-History-Restore-Request"});
    // The line break in the pattern pins the end of the value, so a longer value beginning the
    // same way would not count.
    EXPECT_EQ(log_.count(std::string(" DEBUG HX-Request value=") + c.logged + "\n"), 1u);
  }
  logging::SetLevel(logging::Level::Info);
}

// Only the presence of a parameter named exactly c counts: "c" and "c=" both print false, while
// "cc=1" prints true. The form of the answer still follows the header alone, so "?c=1" without it
// gives the whole document.
TEST_F(RenderTest, QueryParameterCOnlyChangesTheStdoutLine) {
  const struct {
    const char* target;
    bool hx;
    const char* line;
  } cases[] = {
      {"/de/asdf", false, "layout:  true\n"},     {"/de/asdf?c", false, "layout:  false\n"},
      {"/de/asdf?c=", false, "layout:  false\n"}, {"/de/asdf?x=1&c=1", false, "layout:  false\n"},
      {"/de/asdf?c=1", true, "layout:  false\n"}, {"/de/asdf?cc=1", false, "layout:  true\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    const Response resp = Serve(c.target, asdf_, c.hx ? kHX : kNoHeaders);
    EXPECT_EQ(resp.stdout_text, c.line);
    EXPECT_EQ(DeFirst(resp.body), ReadFixture(c.hx ? "de_asdf.fragment.html" : "de_asdf.html"));
  }
}

// Render logs the error and leaves the response as it is, so the status stays 200 and no part of
// the page is sent.
TEST_F(RenderTest, EndedRequestGetsAnEmptyBodyAndOneErrorLine) {
  for (bool hx : {false, true}) {
    SCOPED_TRACE(hx ? "fragment" : "document");
    log_.lines.clear();
    const Response resp = Serve("/de/", home_, hx ? kHX : kNoHeaders, /*canceled=*/true);
    EXPECT_EQ(resp.status, 200);
    EXPECT_EQ(resp.body, "");
    EXPECT_EQ(log_.count("error while rendering component"), 1u);
    // The count above allows one such line in total; this one requires that same line to have the
    // right level and cause. What follows ctx= is left open.
    EXPECT_EQ(log_.count(R"(ERROR error while rendering component err="context canceled" ctx=)"),
              1u);
  }
}

// The sample's links, found from the request's path as the page renders
// (one log line each, in the order of the service, which is not fixed), and
// a site's, known when it was built (in its order): a nav of two links and
// nothing else, each to the page in its language.
TEST_F(RenderTest, NavHoldsOneLinkPerLanguage) {
  // Builds the expected anchor independently of the code under test, so a change to the link's
  // attributes has to be made here as well.
  auto link = [](const std::string& lang, const std::string& href) {
    return R"(<a href=")" + href + R"(" hreflang=")" + lang +
           R"(" data-no-translate class="text-white hover:underline uppercase">)" + lang + "</a>";
  };
  // LanguageLinks keeps only a span of these, so the array is declared before the cases and
  // outlives them.
  const LanguageLinks::Link known[] = {{"de", "/de"}, {"en", "/en/about"}};
  const struct {
    const char* name;
    LanguageLinks nav;
    std::string open;
    std::string de, en;  // the links' targets
    // Also tells whether the order of the links is open: a row that expects log lines accepts
    // either order, a row with 0 only de before en.
    std::size_t path_lines;
  } cases[] = {
      {"the request's path", LanguageLinks(), R"(<nav class="flex gap-2 p-2">)", "/de/asdf",
       "/en/asdf", 2},
      {"known", LanguageLinks(known), R"(<nav id="languages" class="flex gap-2 p-2">)", "/de",
       "/en/about", 0},
      {"known, swapped out of band", LanguageLinks(known, true),
       R"(<nav id="languages" hx-swap-oob="true" class="flex gap-2 p-2">)", "/de", "/en/about", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The query in the target must not appear in the links: "/en/asdf?c=1" leads to "/de/asdf" and
    // "/en/asdf".
    const auto [nav, path_lines] = RenderAt("/en/asdf?c=1", c.nav);
    const std::string de = link("de", c.de), en = link("en", c.en);
    EXPECT_TRUE(nav == c.open + de + en + "</nav>" ||
                (c.path_lines && nav == c.open + en + de + "</nav>"))
        << nav;
    EXPECT_EQ(path_lines, c.path_lines);
  }
}

// The path arrives decoded, so %3C%22 becomes a less-than sign and a quote. Both are then written
// as HTML entities and not percent-encoded again, and the ampersand becomes &amp;.
TEST_F(RenderTest, LinkTargetsAreEscapedNotEncoded) {
  const Response resp = Serve("/de/a&b%3C%22c", asdf_);
  EXPECT_NE(resp.body.find(R"(<a href="/de/a&amp;b&lt;&#34;c" hreflang="de")"), std::string::npos);
  EXPECT_NE(resp.body.find(R"(<a href="/en/a&amp;b&lt;&#34;c" hreflang="en")"), std::string::npos);
}

// The sample's head is the assets alone; a site's adds what its pages need
// before and after them, and the live reload only where it was asked for.
TEST(Head, EachFormWritesItsElements) {
  // The part both forms share. A site's own elements stand on either side of it, so the rows are
  // put together from three pieces.
  const std::string assets =
      R"(<link rel="icon" type="image/png" href="/favicon.png"><link href="/css/output.css" rel="stylesheet">)";
  const std::string site_before =
      R"(<meta name="htmx-config" content='{"responseHandling":[{"code":"204","swap":false},{"code":"[23]..","swap":true},{"code":"404","swap":true},{"code":"[45]..","swap":false,"error":true}]}'>)"
      R"(<link rel="preload" href="/fonts/Outfit-Latin-Variable.woff2" as="font" type="font/woff2" crossorigin>)";
  const std::string site_after =
      R"(<script src="/js/htmx.min.js" defer></script>)"
      R"(<script>(()=>{const d=document,l=()=>{d.documentElement.lang=location.pathname.split("/")[1]};)"
      R"(d.addEventListener("htmx:afterSettle",l);d.addEventListener("htmx:historyRestore",l);)"
      R"(const q=u=>new URL(u,location.href).searchParams.get("q");)"
      R"(d.addEventListener("htmx:beforeHistorySave",e=>e.detail.historyElt.querySelectorAll("input[name=q]").forEach(i=>i.setAttribute("value",i.value)));)"
      R"(d.addEventListener("htmx:beforeHistoryUpdate",e=>{const h=e.detail.history,f=d.getElementById("search");)"
      R"(if(f&&new URL(h.path,location.href).pathname===location.pathname&&location.pathname===new URL(f.action).pathname&&q(h.path)!==q(location.href))h.type="replace"})})()</script>)";
  // The rows fill Head::Site by position: description, feed, feed title, live reload. A field
  // added between these would shift the values. The sample's row expects a build without
  // QUILL_LIVE_RELOAD, as that form takes its reload script from the build and not from a flag.
  const struct {
    const char* name;
    Head head;
    std::string want;
  } cases[] = {
      {"the sample's", Head(), assets + R"(<script src="/js/htmx.min.js"></script>)"},
      {"a site's", Head(Head::Site{}), site_before + assets + site_after},
      {"a site's, described, with a feed",
       Head({html::Text(R"(Fruit & "more")"), "/de/feed.xml", html::Text("<Feed>")}),
       R"(<meta name="description" content="Fruit &amp; &#34;more&#34;">)"
       R"(<link rel="alternate" type="application/atom+xml" href="/de/feed.xml" title="&lt;Feed&gt;">)" +
           site_before + assets + site_after},
      {"a site's, live reloading", Head({html::Text(""), "", html::Text(""), true}),
       site_before + assets + site_after + kLiveReloadScript},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    http::ResponseRecorder rec;
    // An empty context is enough, because the head is written from its own fields. After a failed
    // render the body would mean nothing, so the test ends there.
    ASSERT_FALSE(c.head.render(context::Context(), rec));
    EXPECT_EQ(rec.body(), c.want);
  }
}

TEST_F(RenderTest, BaseEscapesTitleAndLanguage) {
  context::Root root;
  // Sets the language straight into the context, past the middleware, so that it can hold
  // characters no language prefix would bring: a quote, an ampersand and a less-than sign.
  const context::Context ctx =
      context::WithValue(root.context(), translate::languageKey, std::string_view(R"(x"&<)"));
  http::ResponseRecorder rec;
  const Head head;
  const LanguageLinks nav;
  // The document refers to head and nav without copying them, so both are named variables declared
  // before it and not temporaries.
  const Document doc(html::Text(R"(<b>'T&J'</b>)"), html::Text::Escaped("quillfern"), head, nav);
  ASSERT_FALSE(Base(doc).render(ctx, rec));
  EXPECT_TRUE(rec.body().starts_with(R"(<!doctype html><html lang="x&#34;&amp;&lt;"><head>)"));
  EXPECT_NE(rec.body().find("<title>&lt;b&gt;&#39;T&amp;J&#39;&lt;/b&gt;</title>"),
            std::string::npos);
  EXPECT_NE(rec.body().find(R"(<nav class="flex gap-2 p-2"></nav>)"), std::string::npos)
      << "no language service, no links";
  // Rendered without a child, main is still written, only empty.
  EXPECT_TRUE(rec.body().ends_with(R"(<main class="text-white"></main></body></html>)"));
}

}  // namespace
}  // namespace layouts
