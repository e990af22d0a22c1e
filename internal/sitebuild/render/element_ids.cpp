/*
 * Scans HTML in one forward pass, without building a tree, and collects the values of id
 * attributes. ElementIds jumps from one '<' to the next, steps over comments, end tags and script
 * or style text, and reads the attributes of each start tag. Values found go through Unescaped, so
 * that they compare equal to plain text, and are sorted and made unique at the end. Unclosed
 * constructs run to the end of the input.
 */
#include "internal/sitebuild/render/element_ids.h"

#include <algorithm>
#include <cstdint>

#include "platform/base/ascii.h"
#include "platform/text/utf8.h"

namespace sitebuild {

namespace {

bool Space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// An attribute's value with its character references resolved: the
// numeric ones and those our escaping and Markdown's write.
std::string Unescaped(std::string_view v) {
  static constexpr std::pair<std::string_view, std::string_view> kNamed[] = {
      {"amp;", "&"}, {"lt;", "<"}, {"gt;", ">"}, {"quot;", "\""}, {"apos;", "'"}};
  std::string out;
  // One pass only, so text that a reference yields isn't read again: "&amp;lt;" gives "&lt;", not
  // "<".
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (v[i] != '&') {
      out += v[i];
      continue;
    }
    const std::string_view rest = v.substr(i + 1);
    const auto named = std::find_if(std::begin(kNamed), std::end(kNamed),
                                    [&](const auto& n) { return rest.starts_with(n.first); });
    if (named != std::end(kNamed)) {
      out += named->second;
      // Lands on the ';', which the loop's own step then passes.
      i += named->first.size();
      continue;
    }
    const std::size_t semi = rest.find(';');
    // The bound on semi leaves at most eight decimal or seven hex digits, so cp can't overflow 32
    // bits, yet "#x10FFFF;" with semi at 8 still fits.
    if (rest.starts_with('#') && semi != std::string_view::npos && semi > 1 && semi < 10) {
      const bool hex = rest[1] == 'x' || rest[1] == 'X';
      const std::string_view digits = rest.substr(hex ? 2 : 1, semi - (hex ? 2 : 1));
      std::uint32_t cp = 0;
      bool ok = !digits.empty();
      for (char c : digits) {
        const int d = hex ? base::ascii::HexValue(c) : base::ascii::IsDigit(c) ? c - '0' : -1;
        ok = ok && d >= 0;
        cp = cp * (hex ? 16 : 10) + static_cast<std::uint32_t>(d < 0 ? 0 : d);
      }
      if (ok && cp > 0 && cp <= 0x10FFFF) {
        text::AppendUtf8(out, static_cast<char32_t>(cp));
        i += semi + 1;
        continue;
      }
    }
    // Not a reference known here: the '&' stays, and the next turns copy what follows it.
    out += '&';
  }
  return out;
}

}  // namespace

std::vector<std::string> ElementIds(std::string_view html) {
  std::vector<std::string> ids;
  const std::size_t n = html.size();
  for (std::size_t i = html.find('<'); i != std::string_view::npos; i = html.find('<', i)) {
    if (html.substr(i).starts_with("<!--")) {
      const std::size_t end = html.find("-->", i + 4);
      i = end == std::string_view::npos ? n : end + 3;
      continue;
    }
    std::size_t j = i + 1;
    if (j >= n || !base::ascii::IsAlpha(html[j])) {  // an end tag, a doctype, or text
      i = j;
      continue;
    }
    std::string tag;
    while (j < n && !Space(html[j]) && html[j] != '>' && html[j] != '/')
      tag += base::ascii::Lower(html[j++]);
    // The attributes, up to the tag's end.
    while (j < n && html[j] != '>') {
      if (Space(html[j]) || html[j] == '/') {
        ++j;
        continue;
      }
      // The character at j is no space, '/' or '>', so this turn takes a name or at least a '=',
      // and the loop moves on.
      std::string name;
      while (j < n && !Space(html[j]) && html[j] != '=' && html[j] != '>' && html[j] != '/')
        name += base::ascii::Lower(html[j++]);
      while (j < n && Space(html[j])) ++j;
      std::string_view value;
      if (j < n && html[j] == '=') {
        ++j;
        while (j < n && Space(html[j])) ++j;
        if (j < n && (html[j] == '"' || html[j] == '\'')) {
          // Only the same quote closes the value, so a '>' or the other quote inside it doesn't
          // end the tag.
          const std::size_t close = html.find(html[j], j + 1);
          const std::size_t end = close == std::string_view::npos ? n : close;
          value = html.substr(j + 1, end - j - 1);
          j = std::min(n, end + 1);
        } else {
          // A '/' belongs to an unquoted value: id=a/b gives "a/b".
          const std::size_t from = j;
          while (j < n && !Space(html[j]) && html[j] != '>') ++j;
          value = html.substr(from, j - from);
        }
      }
      if (name == "id" && !value.empty()) ids.push_back(Unescaped(value));
    }
    i = j;
    // A script's or a style's text holds no elements.
    if (tag == "script" || tag == "style") {
      // Stops at the end tag itself, which the next turn skips as no start tag.
      const std::size_t end = base::ascii::FindFold(html, "</" + tag, i);
      i = end == std::string_view::npos ? n : end;
    }
  }
  // unique drops only neighbours that are equal, so the sort has to come first.
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  return ids;
}

}  // namespace sitebuild
