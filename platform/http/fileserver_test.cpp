/*
 * Runs the file server's handler directly on made-up requests and checks the status, headers and
 * body it produces, without a socket. Requests go through Serve, which hands back the filled
 * recorder, so a case is a method, a target and header fields with the answer expected. The file
 * tree, its PNG bytes and the default handler are function statics, built on first use and shared
 * by the tests; tests that need other content types build a handler of their own. A second group
 * loads tables of content types from small files in a temporary directory, which keeps the results
 * independent of the host's own files.
 */
#include "platform/http/fileserver.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/http/testing/response_recorder.h"
#include "platform/http/testing/test_request.h"

namespace http {
namespace {

using Fields = std::vector<std::pair<std::string_view, std::string_view>>;

// Two hundred bytes that begin with the PNG signature, so that a type can be found for them, and
// go on with letters computed from their position, so that a slice taken at a wrong offset differs
// from the expected one. The string is static because the tree and the case tables hold views of
// it.
const std::string& PngData() {
  static const std::string data = [] {
    // The eight signature bytes hold no NUL, so the literal is taken whole. Filling then starts at
    // size 8 with 'i', since 'a' + 8 % 26 is 'i'.
    std::string s = "\x89PNG\r\n\x1a\n";
    while (s.size() < 200) s.push_back(static_cast<char>('a' + s.size() % 26));
    return s;
  }();
  return data;
}

constexpr std::string_view kCss = "body{margin:0}\n";
constexpr std::string_view kIndex = "<!doctype html><title>docs</title>\n";
constexpr std::string_view kWoff2 = "wOF2\x00\x01\x00\x00 font bytes";
constexpr std::string_view kJs = "console.log(1);\n";
constexpr std::string_view kRobots = "User-agent: *\nAllow: /\n";
// Served under an extension that the built-in table lacks, so its type has to come from the
// leading html tag.
constexpr std::string_view kPage = "<html><body>hi</body></html>";
constexpr std::string_view kPlain = "just words\n";

// Children of each folder are contiguous and sorted by name in byte order.
const fs::Tree& Tree() {
  // The two numbers of a folder are the index of its first child and the count of its children:
  // the root's 1, 7 covers nodes 1 to 7, and "odd" with 12, 4 covers nodes 12 to 15. An empty
  // folder has count 0. Inserting a node shifts the indexes after it, so the numbers of the
  // folders have to be adjusted with it. The order by name matters because index.html is found by
  // binary search.
  static const fs::Node nodes[] = {
      /* 0 */ {"", true, {}, 1, 7},
      /* 1 */ {"css", true, {}, 8, 1},
      /* 2 */ {"docs", true, {}, 9, 1},
      /* 3 */ {"favicon.png", false, PngData()},
      /* 4 */ {"fonts", true, {}, 10, 1},
      /* 5 */ {"js", true, {}, 11, 1},
      /* 6 */ {"odd", true, {}, 12, 4},
      /* 7 */ {"robots.txt", false, kRobots},
      /* 8 */ {"a.css", false, kCss},
      /* 9 */ {"index.html", false, kIndex},
      /* 10 */ {"x.woff2", false, kWoff2},
      /* 11 */ {"app.js", false, kJs},
      /* 12 */ {"a:b", false, kPlain},
      /* 13 */ {"page.zzq", false, kPage},
      /* 14 */ {"sub dir", true, {}, 16, 0},
      /* 15 */ {"x?#&<>\"' y", false, kPlain},
  };
  static const fs::Tree tree(nodes, 0);
  return tree;
}

// The built-in types only, so that answers do not depend on the host.
const Handler& Server() {
  // The handler keeps a reference to this table, not a copy, so the table has to be static too.
  // Being built before the handler, it is also destroyed after it.
  static const MimeTypes types;
  static const Handler h = FileServer(Tree(), types);
  return h;
}

// Runs one request through a handler and returns what was recorded. Fields are added rather than
// set, so a case may give the same name twice. The views in them need to live only as long as the
// call.
ResponseRecorder Serve(std::string_view method, std::string_view target, const Fields& fields = {},
                       const Handler& h = Server()) {
  TestRequest r(method, target);
  for (auto [k, v] : fields) r.header().add(k, v);
  ResponseRecorder w;
  h(w, r);
  return w;
}

// Whole-file answers: each case must give 200 with the complete body, whatever the method or the
// spelling of the path.
TEST(FileServerTest, Files) {
  struct Case {
    const char* method;
    const char* target;
    std::string_view type;
    std::string_view body;
  };
  // Both "//css//a.css" and "/js/../css/./a.css" clean to "/css/a.css". "/robots.txt/" loses its
  // slash in cleaning and is served without a redirect, because only folders are redirected.
  // "/odd/a:b" has no dot, thus an empty extension, which matches nothing in the table and leaves
  // the type to sniffing.
  const Case cases[] = {
      {"GET", "/robots.txt", "text/plain; charset=utf-8", kRobots},
      {"GET", "/favicon.png", "image/png", PngData()},
      {"GET", "/css/a.css", "text/css; charset=utf-8", kCss},
      // asset routes take every method
      {"POST", "/js/app.js", "text/javascript; charset=utf-8", kJs},
      {"DELETE", "/js/app.js", "text/javascript; charset=utf-8", kJs},
      // the lookup path is cleaned
      {"GET", "//css//a.css", "text/css; charset=utf-8", kCss},
      {"GET", "/js/../css/./a.css", "text/css; charset=utf-8", kCss},
      {"GET", "/robots.txt/", "text/plain; charset=utf-8", kRobots},
      // a folder with an index.html serves it
      {"GET", "/docs/", "text/html; charset=utf-8", kIndex},
      // unknown extensions are sniffed
      {"GET", "/fonts/x.woff2", "font/woff2", kWoff2},
      {"GET", "/odd/page.zzq", "text/html; charset=utf-8", kPage},
      {"GET", "/odd/a:b", "text/plain; charset=utf-8", kPlain},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.target);
    ResponseRecorder w = Serve(c.method, c.target);
    const Header& h = w.result_header();
    EXPECT_EQ(w.status(), 200);
    EXPECT_EQ(h.get("Content-Type"), c.type);
    EXPECT_EQ(h.get("Content-Length"), std::to_string(c.body.size()));
    EXPECT_EQ(h.get("Accept-Ranges"), "bytes");
    // The server offers no validators, which is why the date conditions in the Conditionals test
    // decide nothing and a listed tag cannot match.
    EXPECT_FALSE(h.has("Last-Modified"));
    EXPECT_FALSE(h.has("ETag"));
    EXPECT_EQ(w.body(), c.body);
    // Counts the calls that pass file bytes by reference through write_file; a whole file takes
    // exactly one.
    EXPECT_EQ(w.static_writes(), 1) << "file bytes go out without a copy";
  }
}

TEST(FileServerTest, RedirectsAndMissing) {
  struct Case {
    const char* method;
    const char* target;
    int status;
    std::string_view location;  // for 301
    std::string_view body;      // for 404
  };
  // "/x/index.html" is redirected although there is no folder "x", because the ending is checked
  // before the tree is searched. "/css/.." cleans to the root, a folder, but does not end in "/",
  // so the redirect is built from its raw last segment: ".." plus "/". The space in "sub dir/"
  // stays as it is, since these redirects do no escaping.
  const Case cases[] = {
      {"GET", "/x/index.html", 301, "./", ""},
      {"GET", "/docs/index.html?a=1&b", 301, "./?a=1&b", ""},
      {"POST", "/index.html", 301, "./", ""},
      {"POST", "/css", 301, "css/", ""},
      {"GET", "/css?x=1", 301, "css/?x=1", ""},
      {"GET", "/odd/sub%20dir", 301, "sub dir/", ""},
      // the last segment of the request path, not of the cleaned one
      {"GET", "/css/..", 301, "../", ""},
      {"GET", "/fonts/missing.woff2", 404, "", "404 page not found\n"},
      {"GET", "/nothing", 404, "", "404 page not found\n"},
      // a path through a file names nothing
      {"GET", "/robots.txt/x", 404, "", "404 page not found\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.target);
    ResponseRecorder w = Serve(c.method, c.target);
    const Header& h = w.result_header();
    // A wrong status ends the test here, remaining cases included, because the choice of the
    // header checks below depends on it.
    ASSERT_EQ(w.status(), c.status);
    EXPECT_EQ(w.body(), c.body);
    if (c.status == 301) {
      EXPECT_EQ(h.get("Location"), c.location);
      // Tells this bare redirect apart from one that carries a short HTML body.
      EXPECT_FALSE(h.has("Content-Type"));
    } else {
      EXPECT_EQ(h.get("Content-Type"), "text/plain; charset=utf-8");
      EXPECT_EQ(h.get("X-Content-Type-Options"), "nosniff");
      EXPECT_FALSE(h.has("Content-Length"));
    }
  }
}

// Compares whole listing pages, so the order of entries, the escaping and the fixed head are all
// pinned down.
TEST(FileServerTest, Listings) {
  const std::string head =
      "<!doctype html>\n"
      "<meta name=\"viewport\" content=\"width=device-width\">\n"
      "<pre>\n";
  struct Case {
    const char* method;
    const char* target;
    std::string entries;
  };
  // The root has no index.html and is therefore listed, for POST as well. In "/odd/" the link and
  // the visible text are escaped differently: "&" stays bare in the percent-escaped link but
  // becomes an entity in the text. The "./" before "a:b" keeps a browser from reading "a" as a
  // scheme. An empty folder gives the head and the closing tag with nothing between.
  const Case cases[] = {
      {"POST", "/",
       "<a href=\"css/\">css/</a>\n"
       "<a href=\"docs/\">docs/</a>\n"
       "<a href=\"favicon.png\">favicon.png</a>\n"
       "<a href=\"fonts/\">fonts/</a>\n"
       "<a href=\"js/\">js/</a>\n"
       "<a href=\"odd/\">odd/</a>\n"
       "<a href=\"robots.txt\">robots.txt</a>\n"},
      {"GET", "/odd/",
       "<a href=\"./a:b\">a:b</a>\n"
       "<a href=\"page.zzq\">page.zzq</a>\n"
       "<a href=\"sub%20dir/\">sub dir/</a>\n"
       "<a href=\"x%3F%23&%3C%3E%22%27%20y\">x?#&amp;&lt;&gt;&#34;&#39; y</a>\n"},
      {"GET", "/odd/sub%20dir/", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    ResponseRecorder w = Serve(c.method, c.target);
    EXPECT_EQ(w.status(), 200);
    EXPECT_EQ(w.result_header().get("Content-Type"), "text/html; charset=utf-8");
    EXPECT_EQ(w.body(), head + c.entries + "</pre>\n");
  }
}

TEST(FileServerTest, SingleRanges) {
  const std::string& png = PngData();
  struct Case {
    const char* range;
    int status;
    std::string_view content_range;
    std::string_view body;
  };
  // The file has 200 bytes. "190-500" is cut to 190-199, and a suffix of 500 starts at 0. In
  // "500-,-1" the first range lies past the end and is dropped, which leaves one range and so a
  // plain 206 rather than a multipart answer. "0-199,0-9" adds up to 210, more than 200, and gives
  // the whole file; "-500" comes to exactly 200 and stays a 206.
  const Case cases[] = {
      {"bytes=0-99", 206, "bytes 0-99/200", std::string_view(png).substr(0, 100)},
      {"bytes=150-", 206, "bytes 150-199/200", std::string_view(png).substr(150)},
      {"bytes=190-500", 206, "bytes 190-199/200", std::string_view(png).substr(190)},
      {"bytes=-500", 206, "bytes 0-199/200", png},
      {"bytes=500-,-1", 206, "bytes 199-199/200", std::string_view(png).substr(199)},
      // together longer than the file: the header is ignored
      {"bytes=0-199,0-9", 200, "", png},
      {"bytes=7000-", 416, "bytes */200", "invalid range: failed to overlap\n"},
      {"bytes=-0", 416, "bytes */200", "invalid range: failed to overlap\n"},
      {"lines=0-1", 416, "", "invalid range\n"},
      {"bytes=9-1", 416, "", "invalid range\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.range);
    ResponseRecorder w = Serve("GET", "/favicon.png", {{"Range", c.range}});
    const Header& h = w.result_header();
    EXPECT_EQ(w.status(), c.status);
    EXPECT_EQ(h.get("Content-Range"), c.content_range);
    EXPECT_EQ(w.body(), c.body);
    if (c.status == 416) {
      // The file's type was already set when the range was refused, so this checks that the error
      // answer replaced it.
      EXPECT_EQ(h.get("Content-Type"), "text/plain; charset=utf-8");
      EXPECT_EQ(h.get("X-Content-Type-Options"), "nosniff");
      EXPECT_FALSE(h.has("Content-Length"));
      // Accept-Ranges is set only once the range has been accepted, so an error answer goes out
      // without it.
      EXPECT_FALSE(h.has("Accept-Ranges"));
    } else {
      EXPECT_EQ(h.get("Content-Type"), "image/png");
      EXPECT_EQ(h.get("Content-Length"), std::to_string(c.body.size()));
      EXPECT_EQ(h.get("Accept-Ranges"), "bytes");
    }
  }
}

// Holds copies, so the parts stay valid when the body they were cut from is gone.
struct Part {
  std::string content_range, content_type, data;
};

// Reads a multipart/byteranges body back into its parts; fails the test on
// framing that a MIME reader would reject.
std::vector<Part> ParseMultipart(std::string_view body, std::string_view boundary) {
  std::vector<Part> parts;
  // The line break before a later boundary belongs to the delimiter, not to the data of the part
  // before it. The first boundary has none, because nothing precedes it.
  const std::string open = "--" + std::string(boundary) + "\r\n";
  const std::string next = "\r\n--" + std::string(boundary) + "\r\n";
  const std::string close = "\r\n--" + std::string(boundary) + "--\r\n";
  if (!body.starts_with(open)) {
    ADD_FAILURE() << "no opening boundary";
    return parts;
  }
  body.remove_prefix(open.size());
  for (;;) {
    Part p;
    std::size_t end_of_head = body.find("\r\n\r\n");
    if (end_of_head == std::string_view::npos) {
      ADD_FAILURE() << "part without header end";
      return parts;
    }
    // Keeps the line break of the last header line but not the blank line, so each line in the
    // head ends in "\r\n" and the loop below consumes it completely. The body skips all four bytes
    // and then starts at the data.
    std::string_view head = body.substr(0, end_of_head + 2);
    body.remove_prefix(end_of_head + 4);
    while (!head.empty()) {
      std::size_t eol = head.find("\r\n");
      std::string_view line = head.substr(0, eol);
      head.remove_prefix(eol + 2);
      std::size_t colon = line.find(": ");
      std::string_view name = line.substr(0, colon), value = line.substr(colon + 2);
      if (name == "Content-Range")
        p.content_range = value;
      else if (name == "Content-Type")
        p.content_type = value;
      else
        ADD_FAILURE() << "unexpected part header " << line;
    }
    // The two delimiters differ right after the boundary, "\r\n" against "--", so one search
    // cannot hit the other's text. The "\r\n" inside the PNG signature matches neither, as no
    // boundary follows it.
    std::size_t n = body.find(next), c = body.find(close);
    // A closing delimiter that is not found is npos, the largest value, so the comparison still
    // holds and the parts before the end are read; its absence is reported once no further part
    // follows.
    if (n != std::string_view::npos && n < c) {
      p.data = body.substr(0, n);
      body.remove_prefix(n + next.size());
      parts.push_back(p);
      continue;
    }
    // The closing delimiter must also be the last thing in the body; bytes after it fail the test.
    if (c == std::string_view::npos || c + close.size() != body.size()) {
      ADD_FAILURE() << "no closing boundary at the end";
      return parts;
    }
    p.data = body.substr(0, c);
    parts.push_back(p);
    return parts;
  }
}

// Three ranges of 10, 10 and 5 bytes total 25, well under the file's 200, so they are honoured and
// sent as parts. The space after the first comma must not matter.
TEST(FileServerTest, SeveralRangesMakeAMultipartAnswer) {
  const std::string_view png = PngData();
  ResponseRecorder w = Serve("GET", "/favicon.png", {{"Range", "bytes=0-9, 50-59,-5"}});
  const Header& h = w.result_header();
  ASSERT_EQ(w.status(), 206);
  EXPECT_FALSE(h.has("Content-Range"));
  EXPECT_EQ(h.get("Accept-Ranges"), "bytes");
  // The server computes this length in a first pass over the part heads, before it writes
  // anything, so comparing it with the real body shows that both passes agree.
  EXPECT_EQ(h.get("Content-Length"), std::to_string(w.body().size()));

  constexpr std::string_view kPrefix = "multipart/byteranges; boundary=";
  std::string_view type = h.get("Content-Type");
  ASSERT_TRUE(type.starts_with(kPrefix)) << type;
  std::string_view boundary = type.substr(kPrefix.size());
  // Thirty random bytes, two hex digits each.
  EXPECT_EQ(boundary.size(), 60u);
  EXPECT_EQ(boundary.find_first_not_of("0123456789abcdef"), std::string_view::npos);

  std::vector<Part> parts = ParseMultipart(w.body(), boundary);
  // Must stop the test on a mismatch, since the loop below uses the number of parts to index the
  // three expected entries.
  ASSERT_EQ(parts.size(), 3u);
  const std::pair<std::string_view, std::string_view> want[] = {
      {"bytes 0-9/200", png.substr(0, 10)},
      {"bytes 50-59/200", png.substr(50, 10)},
      {"bytes 195-199/200", png.substr(195)},
  };
  for (std::size_t i = 0; i < parts.size(); ++i) {
    EXPECT_EQ(parts[i].content_range, want[i].first);
    EXPECT_EQ(parts[i].content_type, "image/png");
    EXPECT_EQ(parts[i].data, want[i].second);
  }
  // One call for each part's data; the part heads and the closing boundary are ordinary writes and
  // are not counted.
  EXPECT_EQ(w.static_writes(), 3) << "part data goes out without a copy";

  ResponseRecorder again = Serve("GET", "/favicon.png", {{"Range", "bytes=0-9,50-59"}});
  // The text before the boundary is the same in both answers, so a difference can only come from
  // the boundary.
  EXPECT_NE(again.result_header().get("Content-Type"), type) << "boundaries are random";
}

TEST(FileServerTest, Conditionals) {
  struct Case {
    const char* method;
    Fields fields;
    int status;
  };
  // For "\"abc\", *" the scan steps over the tag and the comma and then finds the star, which
  // matches any existing file. A star in If-None-Match means 304 for GET and HEAD but 412 for
  // other methods. If-Range is looked at only for GET and HEAD, so the POST with the same fields
  // still gets its range and a 206.
  const Case cases[] = {
      {"GET", {{"If-Match", "*"}}, 200},
      {"GET", {{"If-Match", "\"abc\""}}, 412},
      {"GET", {{"If-Match", "W/\"abc\""}}, 412},
      {"GET", {{"If-Match", "\"abc\", *"}}, 200},
      {"GET", {{"If-Unmodified-Since", "Mon, 02 Jan 2006 15:04:05 GMT"}}, 200},
      {"GET", {{"If-None-Match", "*"}}, 304},
      {"HEAD", {{"If-None-Match", "*"}}, 304},
      {"GET", {{"If-None-Match", "\"a\", *"}}, 304},
      {"POST", {{"If-None-Match", "*"}}, 412},
      {"GET", {{"If-None-Match", "\"abc\""}}, 200},
      {"GET", {{"If-Modified-Since", "Mon, 02 Jan 2006 15:04:05 GMT"}}, 200},
      {"GET", {{"If-Modified-Since", "not a date"}}, 200},
      // If-Match is decided first
      {"GET", {{"If-Match", "\"abc\""}, {"If-None-Match", "*"}}, 412},
      {"GET", {{"If-Match", "*"}, {"If-None-Match", "*"}}, 304},
      // a validator in If-Range cannot match, so the whole file is sent
      {"GET", {{"Range", "bytes=0-9"}, {"If-Range", "\"abc\""}}, 200},
      {"HEAD", {{"Range", "bytes=0-9"}, {"If-Range", "Mon, 02 Jan 2006 15:04:05 GMT"}}, 200},
      {"POST", {{"Range", "bytes=0-9"}, {"If-Range", "\"abc\""}}, 206},
      {"GET", {{"Range", "bytes=0-9"}}, 206},
  };
  for (const Case& c : cases) {
    std::string trace = c.method;
    for (auto [k, v] : c.fields) trace += std::string(" ") + std::string(k) + ": " + std::string(v);
    SCOPED_TRACE(trace);
    ResponseRecorder w = Serve(c.method, "/css/a.css", c.fields);
    const Header& h = w.result_header();
    EXPECT_EQ(w.status(), c.status);
    if (c.status == 304 || c.status == 412) {
      EXPECT_EQ(w.body(), "");
      // Both answers are sent before the file's type and length are set, and neither goes through
      // WriteError, so there is no body either.
      EXPECT_FALSE(h.has("Content-Type"));
      EXPECT_FALSE(h.has("Content-Length"));
    } else if (c.method != std::string_view("HEAD")) {
      // HEAD is left out because its body is empty. The 206 cases all ask for bytes 0-9, the first
      // ten of the file's fifteen.
      EXPECT_EQ(w.body(), c.status == 200 ? kCss : kCss.substr(0, 10));
    }
  }
}

TEST(FileServerTest, HeadHasTheHeadersOfGetAndNoBody) {
  // An empty Range value counts as no Range, so the three entries cover a whole file, a single
  // range and a multipart answer.
  const char* ranges[] = {"", "bytes=5-9", "bytes=0-1,5-9"};
  for (const char* range : ranges) {
    SCOPED_TRACE(range);
    const Fields fields = {{"Range", range}};
    ResponseRecorder get = Serve("GET", "/favicon.png", fields);
    ResponseRecorder head = Serve("HEAD", "/favicon.png", fields);
    EXPECT_EQ(head.status(), get.status());
    EXPECT_EQ(head.body(), "");
    EXPECT_EQ(head.static_writes(), 0);
    // The lengths agree even for multipart answers, where each answer draws its own boundary,
    // because boundaries have a fixed length.
    for (const char* name : {"Content-Length", "Content-Range", "Accept-Ranges"})
      EXPECT_EQ(head.result_header().get(name), get.result_header().get(name)) << name;
    std::string_view type = head.result_header().get("Content-Type");
    // The boundary differs between the two answers, so only the first 20 characters are compared,
    // exactly the length of "multipart/byteranges". A shorter type such as "image/png" is compared
    // whole.
    EXPECT_EQ(type.substr(0, 20), get.result_header().get("Content-Type").substr(0, 20));
  }
}

// The same file is "font/woff2" by sniffing in the Files test, so the made-up type here can only
// come from the table. The table is declared before the handler that refers to it and so outlives
// it.
TEST(FileServerTest, TheTableWinsOverSniffing) {
  MimeTypes types;
  types.set(".woff2", "font/x-test");
  Handler h = FileServer(Tree(), types);
  ResponseRecorder w = Serve("GET", "/fonts/x.woff2", {}, h);
  EXPECT_EQ(w.result_header().get("Content-Type"), "font/x-test");
}

// A file's own type wins over the table, in whole answers, ranges and HEAD.
TEST(FileServerTest, AFilesOwnTypeWinsOverTheTable) {
  // The last value of feed.xml is its own type. site.xml leaves it out and falls back to the
  // table, which shows that the entry for ".xml" is in effect.
  static const fs::Node nodes[] = {
      {"", true, {}, 1, 2},
      {"feed.xml", false, "<feed/>", 0, 0, nullptr, "application/atom+xml"},
      {"site.xml", false, "<urlset/>"}};
  MimeTypes types;
  types.set(".xml", "application/xml");
  const Handler h = FileServer(fs::Tree(nodes, 0), types);
  const struct {
    const char* method;
    const char* target;
    Fields fields;
    int status;
    const char* type;
  } cases[] = {
      {"GET", "/feed.xml", {}, 200, "application/atom+xml"},
      {"HEAD", "/feed.xml", {}, 200, "application/atom+xml"},
      {"GET", "/feed.xml", {{"Range", "bytes=0-1"}}, 206, "application/atom+xml"},
      {"GET", "/site.xml", {}, 200, "application/xml"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.target);
    ResponseRecorder w = Serve(c.method, c.target, c.fields, h);
    EXPECT_EQ(w.status(), c.status);
    EXPECT_EQ(w.result_header().get("Content-Type"), c.type);
  }
}

// Gives each test a directory of its own, named after the process and the test, so that runs in
// parallel do not touch each other's files. missing_ is a path in it that no test creates and
// stands for a file the host does not have.
class MimeTypesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::path(::testing::TempDir()) /
           ("mimetypes_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
    missing_ = (dir_ / "missing").string();
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string Write(const char* name, std::string_view text) {
    std::string path = (dir_ / name).string();
    // The temporary stream is closed at the end of this statement, so the text is on file before
    // the path is returned.
    std::ofstream(path) << text;
    return path;
  }
  std::filesystem::path dir_;
  std::string missing_;
};

// Extensions match without regard to case. ".woff2" must stay unknown here, because other tests
// rely on it to reach sniffing or a loaded file.
TEST_F(MimeTypesTest, BuiltinTable) {
  MimeTypes t;
  EXPECT_EQ(t.by_extension(".css"), "text/css; charset=utf-8");
  EXPECT_EQ(t.by_extension(".js"), "text/javascript; charset=utf-8");
  EXPECT_EQ(t.by_extension(".png"), "image/png");
  EXPECT_EQ(t.by_extension(".txt"), "text/plain; charset=utf-8");
  EXPECT_EQ(t.by_extension(".PNG"), "image/png");
  EXPECT_EQ(t.by_extension(".woff2"), "");
  EXPECT_EQ(t.by_extension(""), "");
}

TEST_F(MimeTypesTest, SharedDatabaseAddsButDoesNotReplace) {
  // The fields are a number, a type, a pattern and optional flags. The line for ".css" loses to
  // the built-in entry, and the first of the two for ".foo" stands. A text type gains a charset. A
  // pattern with brackets and a malformed type add nothing.
  std::string globs = Write("globs2",
                            "# generated\n"
                            "50:font/woff2:*.woff2\n"
                            "50:application/x-wrong:*.css\n"
                            "40:application/x-first:*.foo\n"
                            "30:application/x-second:*.foo\n"
                            "50:text/x-thing:*.thing:cs\n"
                            "50:text/x-c:*.[ch]\n"
                            "50:text/x-readme:README\n"
                            "50:not a type:*.bad\n");
  std::string classic = Write("mime.types", "application/x-classic woff2 classic\n");
  // The arrays hold views, so the path strings have to be named variables that outlive the call.
  // The missing file comes first to show that it is passed over and the next one still read.
  const std::string_view g[] = {missing_, globs}, c[] = {classic};
  MimeTypes t = MimeTypes::FromFiles(g, c);
  EXPECT_EQ(t.by_extension(".woff2"), "font/woff2");
  EXPECT_EQ(t.by_extension(".css"), "text/css; charset=utf-8");
  EXPECT_EQ(t.by_extension(".foo"), "application/x-first");
  EXPECT_EQ(t.by_extension(".thing"), "text/x-thing; charset=utf-8");
  EXPECT_EQ(t.by_extension(".[ch]"), "");
  EXPECT_EQ(t.by_extension(".bad"), "");
  EXPECT_EQ(t.by_extension(".classic"), "") << "classic files are read only without a database";
}

// The opposite rule to the shared database: here ".png" replaces the built-in entry, and the
// second file replaces the ".woff2" of the first.
TEST_F(MimeTypesTest, ClassicFilesReplaceEarlierEntries) {
  // Tabs and runs of spaces both separate the fields. A "#" ends the line even after an entry, so
  // "ext" in the trailing comment is not registered. A type with no extensions adds nothing.
  std::string first = Write("mime.types",
                            "# comment line\n"
                            "image/x-png\t\tpng\n"
                            "font/woff2  woff2 # trailing comment ext\n"
                            "text/x-custom cust\n"
                            "application/x-lonely\n");
  std::string second = Write("apache.types", "font/x-later woff2\n");
  // The only shared database is absent, which is what lets the classic files be read. The gap
  // between them shows that one missing file does not stop the reading.
  const std::string_view g[] = {missing_}, c[] = {first, missing_, second};
  MimeTypes t = MimeTypes::FromFiles(g, c);
  EXPECT_EQ(t.by_extension(".png"), "image/x-png");
  EXPECT_EQ(t.by_extension(".woff2"), "font/x-later");
  EXPECT_EQ(t.by_extension(".ext"), "");
  EXPECT_EQ(t.by_extension(".cust"), "text/x-custom; charset=utf-8");
  EXPECT_EQ(t.by_extension(".css"), "text/css; charset=utf-8");
}

// With no file to read, loading must still succeed and give the same answers as a default table.
TEST_F(MimeTypesTest, NoHostFilesLeaveTheBuiltinTable) {
  const std::string_view g[] = {missing_}, c[] = {missing_};
  MimeTypes t = MimeTypes::FromFiles(g, c);
  EXPECT_EQ(t.by_extension(".png"), "image/png");
  EXPECT_EQ(t.by_extension(".woff2"), "");
}

}  // namespace
}  // namespace http
