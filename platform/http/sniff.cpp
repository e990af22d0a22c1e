/*
 * Guesses a content type from the first bytes of some data. DetectContentType cuts the data to 512
 * bytes, finds the first byte that is not white space and walks a constant table in order; each
 * entry decides which matcher runs and whether leading white space is skipped. The first hit gives
 * the type. With no hit, a scan for control bytes that do not belong in text decides between
 * binary and plain text.
 */
#include "platform/http/sniff.h"

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/base/ascii.h"

namespace http {
namespace {

using namespace std::string_view_literals;

constexpr std::size_t kSniffLen = 512;

enum class Kind : unsigned char {
  kHtml,     // case-insensitive tag name after leading white space, then ' ' or '>'
  kPattern,  // prefix match, under `mask` when it is set
  kMp4,      // an "ftyp" box naming an mp4 brand
};

// Patterns with NUL bytes need the sv suffix, since a view made from a plain C string ends at the
// first NUL.
struct Signature {
  Kind kind;
  std::string_view pattern;
  std::string_view type;
  std::string_view mask = {};  // empty: every byte must equal
  bool skip_ws = false;
};

constexpr std::string_view kHtml = "text/html; charset=utf-8";

constexpr Signature Html(std::string_view tag) {
  return {Kind::kHtml, tag, kHtml};
}
constexpr Signature Exact(std::string_view sig, std::string_view type) {
  return {Kind::kPattern, sig, type};
}
// Takes the mask first, the other way round from the struct. Where a mask byte is 0 the pattern
// byte must be 0 too, because the data byte is masked before the comparison.
constexpr Signature Masked(std::string_view mask, std::string_view pat, std::string_view type) {
  return {Kind::kPattern, pat, type, mask};
}

// Order matters: the first match wins. Literals are split where a hex escape
// would otherwise swallow the letter after it.
constexpr std::array kSignatures = {
    Html("<!DOCTYPE HTML"),
    Html("<HTML"),
    Html("<HEAD"),
    Html("<SCRIPT"),
    Html("<IFRAME"),
    Html("<H1"),
    Html("<DIV"),
    Html("<FONT"),
    Html("<TABLE"),
    Html("<A"),
    Html("<STYLE"),
    Html("<TITLE"),
    Html("<B"),
    Html("<BODY"),
    Html("<BR"),
    Html("<P"),
    Html("<!--"),
    Signature{Kind::kPattern, "<?xml", "text/xml; charset=utf-8", {}, true},
    Exact("%PDF-", "application/pdf"),
    Exact("%!PS-Adobe-", "application/postscript"),

    // Byte order marks; the masks demand four bytes, as the reference does.
    Masked("\xFF\xFF\x00\x00"sv, "\xFE\xFF\x00\x00"sv, "text/plain; charset=utf-16be"),
    Masked("\xFF\xFF\x00\x00"sv, "\xFF\xFE\x00\x00"sv, "text/plain; charset=utf-16le"),
    Masked("\xFF\xFF\xFF\x00"sv, "\xEF\xBB\xBF\x00"sv, "text/plain; charset=utf-8"),

    Exact("\x00\x00\x01\x00"sv, "image/x-icon"),
    Exact("\x00\x00\x02\x00"sv, "image/x-icon"),
    Exact("BM", "image/bmp"),
    Exact("GIF87a", "image/gif"),
    Exact("GIF89a", "image/gif"),
    Masked("\xFF\xFF\xFF\xFF\x00\x00\x00\x00\xFF\xFF\xFF\xFF\xFF\xFF"sv,
           "RIFF\x00\x00\x00\x00WEBPVP"sv, "image/webp"),
    Exact("\x89PNG\r\n\x1A\n", "image/png"),
    Exact("\xFF\xD8\xFF", "image/jpeg"),

    Masked("\xFF\xFF\xFF\xFF\x00\x00\x00\x00\xFF\xFF\xFF\xFF"sv,
           "FORM\x00\x00\x00\x00"
           "AIFF"sv,
           "audio/aiff"),
    Exact("ID3", "audio/mpeg"),
    Exact("OggS\x00"sv, "application/ogg"),
    Exact("MThd\x00\x00\x00\x06"sv, "audio/midi"),
    Masked("\xFF\xFF\xFF\xFF\x00\x00\x00\x00\xFF\xFF\xFF\xFF"sv,
           "RIFF\x00\x00\x00\x00"
           "AVI "sv,
           "video/avi"),
    Masked("\xFF\xFF\xFF\xFF\x00\x00\x00\x00\xFF\xFF\xFF\xFF"sv, "RIFF\x00\x00\x00\x00WAVE"sv,
           "audio/wave"),
    Signature{Kind::kMp4, {}, "video/mp4"},
    Exact("\x1A\x45\xDF\xA3", "video/webm"),

    // Embedded OpenType: the magic "LP" sits at offset 34.
    Masked("\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
           "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\xFF\xFF"sv,
           "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
           "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00LP"sv,
           "application/vnd.ms-fontobject"),
    Exact("\x00\x01\x00\x00"sv, "font/ttf"),
    Exact("OTTO", "font/otf"),
    Exact("ttcf", "font/collection"),
    Exact("wOFF", "font/woff"),
    Exact("wOF2", "font/woff2"),

    Exact("\x1F\x8B\x08", "application/x-gzip"),
    Exact("PK\x03\x04", "application/zip"),
    // RAR 1.5 to 4, then RAR 5 (RAR Labs' signatures, not the standard's).
    Exact("Rar!\x1A\x07\x00"sv, "application/x-rar-compressed"),
    Exact("Rar!\x1A\x07\x01\x00"sv, "application/x-rar-compressed"),
    Exact("\x00"
          "asm"sv,
          "application/wasm"),
};

// MatchPattern indexes the mask with the pattern's positions, so a shorter mask would be read past
// its end; the static_assert below turns that into a build error.
constexpr bool MasksFitPatterns() {
  for (const Signature& s : kSignatures) {
    if (!s.mask.empty() && s.mask.size() != s.pattern.size()) return false;
  }
  return true;
}
static_assert(MasksFitPatterns());

constexpr bool IsWhiteSpace(unsigned char b) {
  return b == '\t' || b == '\n' || b == '\x0c' || b == '\r' || b == ' ';
}

// Tab, line feed, form feed, carriage return and escape (0x1B) are left out, as are all bytes from
// 0x20 up, so UTF-8 letters count as text.
constexpr bool IsBinary(unsigned char b) {
  return b <= 0x08 || b == 0x0B || (b >= 0x0E && b <= 0x1A) || (b >= 0x1C && b <= 0x1F);
}

// Demands one byte after the tag name, so a tag cut off at the very end of the data fails. That
// byte also keeps the B entry from catching a body tag, where it finds an o instead of a space or
// bracket.
bool MatchHtml(std::string_view tag, std::string_view data) {
  if (data.size() < tag.size() + 1) return false;
  if (!base::ascii::EqualFold(data.substr(0, tag.size()), tag)) return false;
  char end = data[tag.size()];
  return end == ' ' || end == '>';
}

bool MatchPattern(const Signature& s, std::string_view data) {
  if (data.size() < s.pattern.size()) return false;
  for (std::size_t i = 0; i < s.pattern.size(); ++i) {
    auto got = static_cast<unsigned char>(data[i]);
    if (!s.mask.empty()) got &= static_cast<unsigned char>(s.mask[i]);
    if (got != static_cast<unsigned char>(s.pattern[i])) return false;
  }
  return true;
}

bool MatchMp4(std::string_view data) {
  if (data.size() < 12) return false;
  std::uint32_t box = 0;
  // Big-endian box size: 00 00 00 14 gives 20. The cast stops bytes from 0x80 up from being
  // sign-extended into the higher bits.
  for (int i = 0; i < 4; ++i) box = box << 8 | static_cast<unsigned char>(data[i]);
  // The box must lie wholly within the data, which is already cut to 512 bytes, so every brand
  // read below is in range. A size of 8 or less leaves no brand to read and fails.
  if (data.size() < box || box % 4 != 0) return false;
  if (data.substr(4, 4) != "ftyp") return false;
  // Brands are four bytes each; the one at 12 is the major brand's version.
  for (std::size_t at = 8; at < box; at += 4) {
    if (at == 12) continue;
    if (data.substr(at, 3) == "mp4") return true;
  }
  return false;
}

}  // namespace

// The result views a string literal, so it stays valid after the data is gone.
std::string_view DetectContentType(std::string_view data) {
  data = data.substr(0, kSniffLen);
  std::size_t first = 0;
  while (first < data.size() && IsWhiteSpace(static_cast<unsigned char>(data[first]))) ++first;
  const std::string_view trimmed = data.substr(first);

  for (const Signature& s : kSignatures) {
    bool hit = false;
    switch (s.kind) {
      case Kind::kHtml:
        hit = MatchHtml(s.pattern, trimmed);
        break;
      case Kind::kPattern:
        // Untrimmed unless the entry asks for it, so a PDF header after a space is not recognised.
        hit = MatchPattern(s, s.skip_ws ? trimmed : data);
        break;
      case Kind::kMp4:
        hit = MatchMp4(data);
        break;
    }
    if (hit) return s.type;
  }

  // Scanning the trimmed part is enough, as no white space byte counts as binary.
  for (char c : trimmed) {
    if (IsBinary(static_cast<unsigned char>(c))) return "application/octet-stream";
  }
  return "text/plain; charset=utf-8";
}

}  // namespace http
