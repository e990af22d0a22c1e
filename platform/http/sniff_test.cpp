/*
 * Checks DetectContentType from outside, in two tests. A table holds samples for the signatures
 * together with near misses and compares the answer row by row; the second test moves a NUL byte
 * and a tag across the 512-byte limit. Near misses fall through to the text or binary fallback, so
 * their expected type also shows which bytes count as text.
 */
#include "platform/http/sniff.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

using namespace std::string_literals;

constexpr std::string_view kHtml = "text/html; charset=utf-8";
// Both the fallback for text and the type of the UTF-8 byte order mark, so the row for that mark
// cannot tell which rule answered.
constexpr std::string_view kText = "text/plain; charset=utf-8";
constexpr std::string_view kBinary = "application/octet-stream";

struct Case {
  const char* what;
  // A std::string built with the s suffix keeps embedded NUL bytes, which many samples need;
  // converting it to a view keeps the full length.
  std::string data;
  std::string_view want;
};

// The UTF-16 byte order mark samples have exactly the four bytes their masks demand. The eot
// sample starts with 34 bytes of filler, which its mask ignores, so LP lands at offset 34.
TEST(DetectContentType, MatchesTheSignatureTable) {
  // The mp4 rows turn on the box size in the first four bytes. 0x14 is 20, so brands are read at 8
  // and 16, and mp41 at 16 matches. With 0x10 only offset 8 counts, because 12 is the version
  // field, so mp41 there is missed. 0x20 claims 32 bytes where 16 exist; 0x11 is 17, which the
  // data does have, so only the multiple-of-4 rule rejects it. These misses end as binary because
  // of their NUL bytes.
  const Case cases[] = {
      {"empty", "", kText},
      {"doctype", "<!DOCTYPE HTML><html>", kHtml},
      {"lower-case doctype", "<!doctype html><html lang=\"de\">", kHtml},
      {"image tile fragment", "<div class=\"tile\">", kHtml},
      {"white space then mixed case", " \t\n\x0c\r<HtMl>", kHtml},
      {"html", "<html lang=en>", kHtml},
      {"head", "<HEAD>", kHtml},
      {"script", "<script>", kHtml},
      {"iframe", "<iframe src=x>", kHtml},
      {"h1", "<h1>Title", kHtml},
      {"font", "<font>", kHtml},
      {"table", "<table>", kHtml},
      {"a", "<a href=\"/\">", kHtml},
      {"style", "<style>", kHtml},
      {"title", "<title>", kHtml},
      {"b", "<b>bold", kHtml},
      {"body", "<body>", kHtml},
      {"br", "<br>", kHtml},
      {"p", "<p>para", kHtml},
      {"comment", "<!-- note -->", kHtml},
      {"tag name runs on", "<divx>", kText},
      {"tag ends at data end", "<div", kText},
      {"tag followed by line feed", "<p\n>", kText},
      {"xml", "<?xml version=\"1.0\"?>", "text/xml; charset=utf-8"},
      {"xml after white space", "\n  <?xml version=\"1.0\"?>", "text/xml; charset=utf-8"},
      {"pdf", "%PDF-1.7\n", "application/pdf"},
      {"pdf after white space", " %PDF-1.7\n", kText},
      {"postscript", "%!PS-Adobe-3.0\n", "application/postscript"},

      {"utf-16be bom", "\xFE\xFF\x00h"s, "text/plain; charset=utf-16be"},
      {"utf-16le bom", "\xFF\xFEh\x00"s, "text/plain; charset=utf-16le"},
      {"utf-8 bom", "\xEF\xBB\xBFhallo", kText},

      {"ico", "\x00\x00\x01\x00\x01\x00"s, "image/x-icon"},
      {"cursor", "\x00\x00\x02\x00\x01\x00"s, "image/x-icon"},
      {"bmp", "BM\x36\x00\x0C\x00"s, "image/bmp"},
      {"gif87a", "GIF87a\x01\x00"s, "image/gif"},
      {"gif89a", "GIF89a\x01\x00"s, "image/gif"},
      {"webp", "RIFF\x24\x00\x00\x00WEBPVP8 "s, "image/webp"},
      {"riff webp without vp", "RIFF\x24\x00\x00\x00WEBPXX"s, kBinary},
      {"png", "\x89PNG\r\n\x1A\n\x00\x00\x00\x0DIHDR"s, "image/png"},
      {"jpeg", "\xFF\xD8\xFF\xE0\x00\x10JFIF"s, "image/jpeg"},

      {"aiff", "FORM\x00\x01\x02\x03"s + "AIFFCOMM", "audio/aiff"},
      {"mp3", "ID3\x04\x00\x00"s, "audio/mpeg"},
      {"ogg", "OggS\x00\x02"s, "application/ogg"},
      {"midi", "MThd\x00\x00\x00\x06\x00\x01"s, "audio/midi"},
      {"avi", "RIFF\x10\x20\x30\x40"s + "AVI LIST", "video/avi"},
      {"wave", "RIFF\x10\x20\x30\x40WAVEfmt "s, "audio/wave"},
      {"mp4 compatible brand",
       "\x00\x00\x00\x14"
       "ftypisom\x00\x00\x02\x00mp41"s,
       "video/mp4"},
      {"mp4 major brand",
       "\x00\x00\x00\x10"
       "ftypmp42\x00\x00\x00\x00"s,
       "video/mp4"},
      {"mp4 only in the version field",
       "\x00\x00\x00\x10"
       "ftypisommp41"s,
       kBinary},
      {"mp4 box longer than data",
       "\x00\x00\x00\x20"
       "ftypmp42\x00\x00\x00\x00"s,
       kBinary},
      {"mp4 box size not a multiple of 4",
       "\x00\x00\x00\x11"
       "ftypmp42\x00\x00\x00\x00\x00"s,
       kBinary},
      {"webm", "\x1A\x45\xDF\xA3\x9F\x42\x86\x81"s, "video/webm"},

      {"eot", std::string(34, '\x01') + "LP\x02\x00"s, "application/vnd.ms-fontobject"},
      {"ttf", "\x00\x01\x00\x00\x00\x0C\x00\x80"s, "font/ttf"},
      {"otf", "OTTO\x00\x0C\x00\x80"s, "font/otf"},
      {"collection", "ttcf\x00\x01\x00\x00"s, "font/collection"},
      {"woff", "wOFF\x00\x01\x00\x00"s, "font/woff"},
      // The header of the Outfit Latin subset, a WOFF2 with TrueType outlines.
      {"woff2",
       "\x77\x4F\x46\x32\x00\x01\x00\x00\x00\x00\x7E\x24\x00\x14\x00\x00"
       "\x00\x01\x12\xF8\x00\x00\x7D\xAD\x00\x01\x00\x00\x00\x00\x00\x00"s +
           std::string(16, '\x00'),
       "font/woff2"},

      {"gzip", "\x1F\x8B\x08\x00\x00\x00"s, "application/x-gzip"},
      {"zip", "PK\x03\x04\x14\x00"s, "application/zip"},
      {"rar 4", "Rar!\x1A\x07\x00\xCF"s, "application/x-rar-compressed"},
      {"rar 5", "Rar!\x1A\x07\x01\x00"s, "application/x-rar-compressed"},
      {"rar with unknown version", "Rar!\x1A\x07\x02\x00"s, kBinary},
      {"wasm",
       "\x00"
       "asm\x01\x00\x00\x00"s,
       "application/wasm"},

      {"plain text", "User-agent: *\r\nAllow: /\n", kText},
      {"escape and form feed are text", "\x1B[1mbold\x1B[0m\x0C", kText},
      {"utf-8 letters are text", "Grüße", kText},
      {"nul byte", "abc\x00"s, kBinary},
      {"vertical tab",
       "a\x0B"
       "b",
       kBinary},
      {"unit separator", "a\x1F", kBinary},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(http::DetectContentType(c.data), c.want) << c.what;
  }
}

TEST(DetectContentType, LooksAtTheFirst512BytesOnly) {
  const std::string text(512, 'a');
  // The NUL is at index 512, just past the window; one letter fewer moves it to 511, the last byte
  // looked at.
  EXPECT_EQ(http::DetectContentType(text + '\x00'), kText);
  EXPECT_EQ(http::DetectContentType(text.substr(1) + '\x00'), kBinary);

  // A tag cut off at the limit lacks its terminating byte.
  const std::string spaces(508, ' ');
  // 507 spaces and the 5 bytes of the tag fill the window exactly. With 508 the closing bracket is
  // cut off, which also shows that leading white space counts towards the limit.
  EXPECT_EQ(http::DetectContentType(spaces.substr(1) + "<div>"), kHtml);
  EXPECT_EQ(http::DetectContentType(spaces + "<div>"), kText);
}

}  // namespace
