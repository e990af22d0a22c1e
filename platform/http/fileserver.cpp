#include "platform/http/fileserver.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <random>
#include <string>

#include "platform/base/ascii.h"
#include "platform/base/html_escape.h"
#include "platform/http/error.h"
#include "platform/http/path.h"
#include "platform/http/range.h"
#include "platform/http/redirect.h"
#include "platform/http/sniff.h"
#include "platform/http/url.h"

namespace http {

namespace {

constexpr std::string_view kIndexPage = "/index.html";
constexpr std::size_t kSniffLen = 512;

// A decimal number in a buffer on the stack.
class Num {
 public:
  explicit Num(std::int64_t v) { len_ = std::to_chars(buf_, buf_ + sizeof buf_, v).ptr - buf_; }
  std::string_view view() const { return {buf_, len_}; }

 private:
  char buf_[24];
  std::size_t len_;
};

std::string_view extension(std::string_view name) {
  std::size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string_view() : name.substr(dot);
}

// Splits an entity tag ("x" or W/"x") off the front of s; false when s does
// not start with one.
bool scan_etag(std::string_view& s) {
  s = TrimOWS(s);
  std::size_t start = s.starts_with("W/") ? 2 : 0;
  if (s.size() - start < 2 || s[start] != '"') return false;
  for (std::size_t i = start + 1; i < s.size(); ++i) {
    unsigned char c = s[i];
    if (c == '"') {
      s.remove_prefix(i + 1);
      return true;
    }
    if (!(c == 0x21 || (c >= 0x23 && c <= 0x7e) || c >= 0x80)) return false;
  }
  return false;
}

// Whether an If-Match or If-None-Match list reaches "*". Our files have no
// entity tag, so no listed tag can match them; the scan stops at the first
// element that is not a tag.
bool list_has_star(std::string_view v) {
  for (;;) {
    v = TrimOWS(v);
    if (v.empty()) return false;
    if (v[0] == ',') {
      v.remove_prefix(1);
      continue;
    }
    if (v[0] == '*') return true;
    if (!scan_etag(v)) return false;
  }
}

// A relative redirect with the Location header alone: unlike Redirect, no
// cleaning, no escaping and no body.
void local_redirect(ResponseWriter& w, std::string_view query, std::string_view target,
                    std::string_view suffix = {}) {
  std::string loc;
  loc.reserve(target.size() + suffix.size() + 1 + query.size());
  loc += target;
  loc += suffix;
  AppendQuery(loc, query);
  w.header().set("Location", loc);
  w.write_header(301);
}

void list_folder(ResponseWriter& w, const fs::Tree& tree, const fs::Node& dir) {
  std::string body =
      "<!doctype html>\n"
      "<meta name=\"viewport\" content=\"width=device-width\">\n"
      "<pre>\n";
  // The tree keeps a folder's entries sorted by name in byte order.
  for (const fs::Node& e : tree.children(dir)) {
    body += "<a href=\"";
    // As a relative reference, a first segment holding ":" would read as a
    // scheme; "?" and "#" are escaped so they stay part of the name.
    if (e.name.find(':') != std::string_view::npos) body += "./";
    if (e.name == "*" && !e.dir)
      body += '*';
    else
      EscapePath(e.name, body);
    if (e.dir) body += '/';
    body += "\">";
    base::AppendHTMLEscaped(body, e.name);
    if (e.dir) body += '/';
    body += "</a>\n";
  }
  body += "</pre>\n";
  w.header().set("Content-Type", "text/html; charset=utf-8");
  w.write(body);
}

// Multipart boundaries: 30 random bytes as hex, from a generator per thread
// so that no request waits for another.
std::mt19937_64 seeded_generator() {
  try {
    std::random_device rd;
    std::seed_seq seq{rd(), rd(), rd(), rd(), rd(), rd(), rd(), rd()};
    return std::mt19937_64(seq);
  } catch (...) {
    auto t = std::chrono::steady_clock::now().time_since_epoch().count();
    static thread_local int anchor;
    return std::mt19937_64(static_cast<std::uint64_t>(t) ^
                           reinterpret_cast<std::uintptr_t>(&anchor));
  }
}

constexpr std::size_t kBoundaryLen = 60;

void random_boundary(char (&out)[kBoundaryLen]) {
  static thread_local std::mt19937_64 gen = seeded_generator();
  using base::ascii::HexCase;
  using base::ascii::HexDigit;
  std::size_t n = 0;
  while (n < kBoundaryLen) {
    std::uint64_t v = gen();
    for (int i = 0; i < 8 && n < kBoundaryLen; ++i, v >>= 8) {
      out[n++] = HexDigit(static_cast<unsigned>(v >> 4), HexCase::kLower);
      out[n++] = HexDigit(static_cast<unsigned>(v), HexCase::kLower);
    }
  }
}

// "bytes first-last/size"
std::string_view content_range(char (&buf)[80], ByteRange r, std::int64_t size) {
  char* p = buf;
  constexpr std::string_view kBytes = "bytes ";
  p = std::copy(kBytes.begin(), kBytes.end(), p);
  p = std::to_chars(p, buf + sizeof buf, r.start).ptr;
  *p++ = '-';
  p = std::to_chars(p, buf + sizeof buf, r.start + r.length - 1).ptr;
  *p++ = '/';
  p = std::to_chars(p, buf + sizeof buf, size).ptr;
  return {buf, static_cast<std::size_t>(p - buf)};
}

// The framing of a part, as a MIME multipart writer makes it: every part
// after the first is set off from the one before by a line break.
void part_head(std::string& out, bool first, std::string_view boundary, ByteRange r,
               std::int64_t size, std::string_view ctype) {
  char cr[80];
  out.clear();
  if (!first) out += "\r\n";
  out += "--";
  out += boundary;
  out += "\r\nContent-Range: ";
  out += content_range(cr, r, size);
  out += "\r\nContent-Type: ";
  out += ctype;
  out += "\r\n\r\n";
}

void serve_multipart(ResponseWriter& w, bool head_only, const fs::Node& file,
                     const RangeSet& ranges, std::string_view ctype) {
  char boundary_buf[kBoundaryLen];
  random_boundary(boundary_buf);
  std::string_view boundary(boundary_buf, kBoundaryLen);
  const auto size = static_cast<std::int64_t>(file.size());

  std::string head;
  std::int64_t length = 0;
  bool first = true;
  ranges.each([&](ByteRange r) {
    part_head(head, first, boundary, r, size, ctype);
    first = false;
    length += static_cast<std::int64_t>(head.size()) + r.length;
  });
  const std::string close = "\r\n--" + std::string(boundary) + "--\r\n";
  length += static_cast<std::int64_t>(close.size());

  Header& h = w.header();
  constexpr std::string_view kMultipart = "multipart/byteranges; boundary=";
  char type[kMultipart.size() + kBoundaryLen];
  std::copy(kMultipart.begin(), kMultipart.end(), type);
  std::copy(boundary.begin(), boundary.end(), type + kMultipart.size());
  h.set("Content-Type", std::string_view(type, sizeof type));
  h.set("Accept-Ranges", "bytes");
  h.set("Content-Length", Num(length).view());
  w.write_header(206);
  if (head_only) return;

  first = true;
  bool failed = false;
  ranges.each([&](ByteRange r) {
    if (failed) return;
    part_head(head, first, boundary, r, size, ctype);
    first = false;
    failed = w.write(head) || w.write_file(file, static_cast<std::size_t>(r.start),
                                           static_cast<std::size_t>(r.length));
  });
  if (!failed) w.write(close);
}

void serve_file(ResponseWriter& w, const Request& r, const fs::Node& file, const MimeTypes& types) {
  static const Header kNoHeader;
  const Header& rh = r.header ? *r.header : kNoHeader;
  const bool get_or_head = r.method == "GET" || r.method == "HEAD";
  Header& h = w.header();

  // Preconditions in the order of RFC 9110 section 13.2.2, for a resource
  // without validators: no entity tag can match and no date can be compared,
  // so If-Unmodified-Since and If-Modified-Since never decide anything.
  if (std::string_view im = rh.get("If-Match"); !im.empty() && !list_has_star(im)) {
    w.write_header(412);
    return;
  }
  if (std::string_view inm = rh.get("If-None-Match"); !inm.empty() && list_has_star(inm)) {
    if (get_or_head) {
      h.del("Content-Type");
      h.del("Content-Length");
      h.del("Content-Encoding");
      w.write_header(304);
    } else {
      w.write_header(412);
    }
    return;
  }
  std::string_view range = rh.get("Range");
  // An If-Range validator cannot match a resource without any.
  if (!range.empty() && get_or_head && !rh.get("If-Range").empty()) range = {};

  // The type must not point into the header map, which moves its fields as
  // it grows.
  std::string preset;
  std::string_view ctype;
  if (h.has("Content-Type")) {
    preset = h.get("Content-Type");
    ctype = preset;
  } else {
    ctype = !file.type.empty() ? file.type : types.by_extension(extension(file.name));
    if (ctype.empty()) ctype = DetectContentType(file.data.substr(0, kSniffLen));
    h.set("Content-Type", ctype);
  }

  const auto size = static_cast<std::int64_t>(file.size());
  RangeSet ranges;
  switch (ranges.parse(range, size)) {
    case RangeStatus::kOk:
      break;
    case RangeStatus::kInvalid:
      WriteError(w, "invalid range", 416);
      return;
    case RangeStatus::kNoOverlap:
      // An empty file has no range to give; clients that send a Range with
      // every request get the (empty) whole.
      if (size == 0) break;
      {
        constexpr std::string_view kPrefix = "bytes */";
        char buf[kPrefix.size() + 24];
        Num n(size);
        std::copy(kPrefix.begin(), kPrefix.end(), buf);
        std::copy(n.view().begin(), n.view().end(), buf + kPrefix.size());
        h.set("Content-Range", std::string_view(buf, kPrefix.size() + n.view().size()));
      }
      WriteError(w, "invalid range: failed to overlap", 416);
      return;
  }
  // Ranges that together ask for more than the file are a broken or hostile
  // client: answer with the whole file.
  if (ranges.total() > size) ranges = RangeSet();

  const bool head_only = r.method == "HEAD";
  if (ranges.count() > 1) {
    serve_multipart(w, head_only, file, ranges, ctype);
    return;
  }
  std::size_t offset = 0, length = file.size();
  int status = 200;
  if (ranges.count() == 1) {
    ByteRange one = ranges.front();
    char cr[80];
    h.set("Content-Range", content_range(cr, one, size));
    offset = static_cast<std::size_t>(one.start);
    length = static_cast<std::size_t>(one.length);
    status = 206;
  }
  h.set("Accept-Ranges", "bytes");
  h.set("Content-Length", Num(static_cast<std::int64_t>(length)).view());
  w.write_header(status);
  if (!head_only && length > 0) w.write_file(file, offset, length);
}

const fs::Node* find_index(const fs::Tree& tree, const fs::Node& dir) {
  auto kids = tree.children(dir);
  auto it =
      std::lower_bound(kids.begin(), kids.end(), kIndexPage.substr(1),
                       [](const fs::Node& n, std::string_view name) { return n.name < name; });
  if (it == kids.end() || it->name != kIndexPage.substr(1) || it->dir) return nullptr;
  return &*it;
}

void serve(const fs::Tree& tree, const MimeTypes& types, ResponseWriter& w, const Request& r) {
  std::string_view upath = r.url ? std::string_view(r.url->path) : std::string_view();
  const std::string_view query = r.url ? std::string_view(r.url->raw_query) : std::string_view();
  std::string rooted;
  upath = RootedPath(upath, rooted);

  if (upath.ends_with(kIndexPage)) return local_redirect(w, query, "./");

  std::string cleaned;
  std::string_view name = upath;
  if (!IsCleanRootedPath(upath, TrailingSlash::kDrop)) {
    cleaned = CleanPath(upath, TrailingSlash::kDrop);
    name = cleaned;
  }
  const fs::Node* node = nullptr;
  if (base::Error err = tree.open(name == "/" ? "." : name.substr(1), node)) {
    if (err.code() == fs::NotExist())
      WriteError(w, "404 page not found", 404);
    else
      WriteError(w, "500 Internal Server Error", 500);
    return;
  }

  if (node->dir) {
    if (upath.back() != '/')
      return local_redirect(w, query, upath.substr(upath.rfind('/') + 1), "/");
    const fs::Node* index = find_index(tree, *node);
    if (!index) return list_folder(w, tree, *node);
    node = index;
  }
  serve_file(w, r, *node, types);
}

}  // namespace

Handler FileServer(fs::Tree tree) {
  return FileServer(tree, HostMimeTypes());
}

Handler FileServer(fs::Tree tree, const MimeTypes& types) {
  return [tree, &types](ResponseWriter& w, const Request& r) { serve(tree, types, w, r); };
}

}  // namespace http
