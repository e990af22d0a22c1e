/*
 * Turns file names and picture sets into URL paths, srcset and sizes values, and the picture
 * element for a page's text. Every address is built by FilePath, whose percent-encoding leaves no
 * character that could end an attribute or split a srcset list, so only the alt and title texts go
 * through EscapeHTML.
 */
#include "internal/sitebuild/markup.h"

#include <cstdio>

#include "platform/base/html_escape.h"

namespace sitebuild {

namespace {

// The header's 24rem, 72rem and 6rem, in pixels at 16 to the rem.
constexpr int kTileHeight = 384;
constexpr int kColumn = 1152;
constexpr int kColumnPadding = 96;

bool Plain(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~' || c == '/';
}

void AppendEscapedPath(std::string_view s, std::string& out) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  // Unsigned, so that bytes above 127 index kHex within 0 to 15: the UTF-8 bytes C3 A9 become
  // "%C3%A9".
  for (unsigned char c : s) {
    if (Plain(c)) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
}

std::string Ratio(int width, int height) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.4f", static_cast<double>(width) / height);
  return buf;
}

}  // namespace

std::string EscapeHTML(std::string_view s) {
  std::string out;
  base::AppendHTMLEscaped(out, s);
  return out;
}

std::string FilePath(std::string_view uid, std::string_view name) {
  std::string out = "/";
  AppendEscapedPath(uid, out);
  out += '/';
  AppendEscapedPath(name, out);
  return out;
}

std::string Srcset(std::string_view uid, const std::vector<PictureSet::Variant>& variants) {
  std::string out;
  for (const PictureSet::Variant& v : variants) {
    if (!out.empty()) out += ", ";
    out += FilePath(uid, v.name) + " " + std::to_string(v.width) + "w";
  }
  return out;
}

const PictureSet::Variant& FallbackVariant(const std::vector<PictureSet::Variant>& variants) {
  // The last variant that fits wins, so the list must not be empty and must run from narrow to
  // wide: of 480, 800 and 1600 it picks 800.
  const PictureSet::Variant* pick = &variants.front();
  for (const PictureSet::Variant& v : variants)
    if (v.width <= 1200) pick = &v;
  return *pick;
}

std::string TileSizes(const PictureSet& set) {
  const PictureSet::Variant& v = set.largest();
  // The picture's width at the tile's height, rounded up: 1600x900 gives (384 * 1600 + 899) / 900
  // = 683, and so "(max-width: 683px) 683px, 100vw".
  const int cropped =
      static_cast<int>((static_cast<long long>(kTileHeight) * v.width + v.height - 1) / v.height);
  if (cropped <= 320) return "100vw";
  const std::string px = std::to_string(cropped) + "px";
  return "(max-width: " + px + ") " + px + ", 100vw";
}

std::string TextSizes(const PictureSet& set) {
  // A picture 800 wide gives "(max-width: 896px) calc(100vw - 96px), 800px".
  const int shown = std::min(set.largest().width, kColumn);
  return "(max-width: " + std::to_string(shown + kColumnPadding) + "px) calc(100vw - " +
         std::to_string(kColumnPadding) + "px), " + std::to_string(shown) + "px";
}

std::string TextPicture(std::string_view uid, const PictureSet& set, std::string_view alt,
                        std::string_view title) {
  const PictureSet::Variant& largest = set.largest();
  const std::string sizes = TextSizes(set);
  std::string out = "<picture>";
  if (!set.webp.empty())
    out += R"(<source type="image/webp" srcset=")" + Srcset(uid, set.webp) + R"(" sizes=")" +
           sizes + R"(">)";
  out += R"(<img src=")" + FilePath(uid, FallbackVariant(set.own).name) + '"';
  // With a single width and no WebP there is nothing to choose from, and src alone will do.
  if (set.own.size() > 1 || !set.webp.empty())
    out += R"( srcset=")" + Srcset(uid, set.own) + R"(" sizes=")" + sizes + '"';
  out += R"( width=")" + std::to_string(largest.width) + R"(" height=")" +
         std::to_string(largest.height) + R"(" alt=")" + EscapeHTML(alt) + '"';
  if (!title.empty()) out += R"( title=")" + EscapeHTML(title) + '"';
  // Limits the height by way of the width: at a ratio of 1.7778, a width of 90vh * 1.7778 is 90vh
  // tall.
  out += R"( loading="lazy" decoding="async" style="max-width:min(100%,calc(90vh*)" +
         Ratio(largest.width, largest.height) + "))\"></picture>";
  return out;
}

}  // namespace sitebuild
