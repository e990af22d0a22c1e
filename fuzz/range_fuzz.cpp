// The Range header: every range of an accepted set lies inside the file, and
// the file server answers it with exactly those bytes (one range or several
// as multipart/byteranges), or 416 when none overlaps.
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/check.h"
#include "platform/fs/tree.h"
#include "platform/http/fileserver.h"
#include "platform/http/range.h"
#include "platform/http/testing/response_recorder.h"
#include "platform/http/testing/test_request.h"

namespace {

// Gives -1 for empty text, trailing characters or overflow. A minus sign is read, so a negative
// result is possible and callers must check the range.
std::int64_t number(std::string_view s) {
  std::int64_t v = -1;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  return ec == std::errc() && end == s.data() + s.size() ? v : -1;
}

// The bytes of "bytes a-b/size" in `data`, checked against the file.
void check_part(std::string_view content_range, std::string_view part, std::string_view file) {
  FUZZ_CHECK(content_range.substr(0, 6) == "bytes ");
  content_range.remove_prefix(6);
  std::size_t dash = content_range.find('-'), slash = content_range.find('/');
  // The order matters as well: with the slash first, the length slash - dash - 1 below would wrap
  // around.
  FUZZ_CHECK(dash != std::string_view::npos && slash != std::string_view::npos && dash < slash);
  std::int64_t a = number(content_range.substr(0, dash));
  std::int64_t b = number(content_range.substr(dash + 1, slash - dash - 1));
  FUZZ_CHECK(number(content_range.substr(slash + 1)) == static_cast<std::int64_t>(file.size()));
  FUZZ_CHECK(0 <= a && a <= b && b < static_cast<std::int64_t>(file.size()));
  // Both ends are inclusive: "bytes 2-5/10" stands for 5 - 2 + 1 = 4 bytes from offset 2.
  FUZZ_CHECK(part == file.substr(a, b - a + 1));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  // The first two bytes, low byte first, choose a size from 0 to 1999: 0x34 0x12 is 4660, which
  // gives 660. An empty file is therefore tried too.
  std::string file((data[0] | data[1] << 8) % 2000, '\0');
  // Letters a to w repeat every 23 bytes, so a slice taken at a wrong offset differs unless it is
  // off by a multiple of 23.
  for (std::size_t i = 0; i < file.size(); ++i) file[i] = static_cast<char>('a' + i % 23);
  std::string_view header(reinterpret_cast<const char*>(data) + 2, size - 2);
  if (header.find_first_of("\r\n") != std::string_view::npos) return 0;  // one field value

  http::RangeSet set;
  http::RangeStatus st = set.parse(header, static_cast<std::int64_t>(file.size()));
  std::size_t n = 0;
  set.each([&](http::ByteRange r) {
    FUZZ_CHECK(r.start >= 0 && r.length >= 1);
    FUZZ_CHECK(r.start + r.length <= static_cast<std::int64_t>(file.size()));
    ++n;
  });
  FUZZ_CHECK(n == set.count());
  // A header that is not accepted must leave no ranges behind.
  if (st != http::RangeStatus::kOk) FUZZ_CHECK(set.empty());

  const fs::Node nodes[] = {{"", true, {}, 1, 1}, {"f.txt", false, file}};
  http::Handler files = http::FileServer(fs::Tree(nodes, 0));
  http::TestRequest req("GET", "/f.txt", {{"Range", header}});
  http::ResponseRecorder w;
  files(w, req);
  const http::Header& h = w.result_header();
  const std::string& body = w.body();
  switch (w.status()) {
    case 200:
      FUZZ_CHECK(body == file);
      break;
    case 416:
      // When the parser accepted the header and kept ranges, a 416 passes only if it carries a
      // Content-Range.
      FUZZ_CHECK(st != http::RangeStatus::kOk || set.empty() || !h.get("Content-Range").empty());
      if (!h.get("Content-Range").empty())
        FUZZ_CHECK(h.get("Content-Range") == "bytes */" + std::to_string(file.size()));
      break;
    case 206: {
      FUZZ_CHECK(st == http::RangeStatus::kOk && !set.empty());
      std::string_view ctype = h.get("Content-Type");
      if (ctype.substr(0, 21) != "multipart/byteranges;") {
        // Without the multipart type the body itself is the one part, and its length must agree
        // with the range parsed separately above.
        FUZZ_CHECK(set.count() == 1);
        check_part(h.get("Content-Range"), body, file);
        FUZZ_CHECK(body.size() == static_cast<std::size_t>(set.front().length));
        break;
      }
      // The boundary is taken as everything after "boundary=", nine characters on, to the end of
      // the type.
      std::string_view boundary = ctype.substr(ctype.find("boundary=") + 9);
      std::string_view rest = body;
      std::size_t parts = 0;
      const std::string marker = "Content-Range: ";
      while (true) {
        // The file holds only lower-case letters, so neither this marker nor the CRLF of a
        // delimiter can be found inside a part's data.
        std::size_t at = rest.find(marker);
        if (at == std::string_view::npos) break;
        rest.remove_prefix(at + marker.size());
        std::size_t eol = rest.find("\r\n"), end_of_head = rest.find("\r\n\r\n");
        FUZZ_CHECK(end_of_head != std::string_view::npos);
        std::string_view cr = rest.substr(0, eol);
        // Skips the part's remaining fields and the four bytes of CRLF CRLF, to land on the first
        // byte of its data.
        rest.remove_prefix(end_of_head + 4);
        std::size_t end = rest.find("\r\n--" + std::string(boundary));
        FUZZ_CHECK(end != std::string_view::npos);
        check_part(cr, rest.substr(0, end), file);
        // The delimiter stays in rest; the next search passes over it, and after the last part
        // finds no marker and ends the loop.
        rest.remove_prefix(end);
        ++parts;
      }
      // Ranges may be neither dropped nor merged: three parsed ranges need three parts.
      FUZZ_CHECK(parts == set.count());
      break;
    }
    default:
      FUZZ_CHECK(false);
  }
  return 0;
}
