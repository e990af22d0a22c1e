/*
 * Turns HTML into plain text in a single pass from left to right, without building a tree.
 * AppendHtmlText looks at each character: "&" is tried as a character reference, "<" as the start
 * of a comment or tag, and anything else is copied. Reference and TagEnd tell it how far to move
 * on. Broken markup is no error: it is copied as text or, when left unclosed, swallows the rest.
 */
#include "internal/sitebuild/markdown/html_text.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <iterator>
#include <utility>

#include "platform/base/ascii.h"
#include "platform/text/utf8.h"

namespace sitebuild {

namespace {

// The end of the tag that starts at `i`, past its ">", quoted values included.
std::size_t TagEnd(std::string_view s, std::size_t i) {
  // A ">" within quotes does not end the tag, as in <a title="x > y">. A quote never closed takes
  // everything up to the end.
  for (char quote = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      return i + 1;
    }
  }
  return s.size();
}

// The character reference at s[i] ("&amp;"): appends what it stands for and
// returns its length; 0 for none.
std::size_t Reference(std::string_view s, std::size_t i, std::string& out) {
  // Names match with their semicolon and in their exact case, as "&auml;" and "&Auml;" differ.
  // "&shy;" adds nothing but still returns its length, so it vanishes from within a word.
  static constexpr std::pair<std::string_view, std::string_view> kNamed[] = {
      {"&amp;", "&"},   {"&lt;", "<"},        {"&gt;", ">"},     {"&quot;", "\""},
      {"&apos;", "'"},  {"&nbsp;", "\u00A0"}, {"&shy;", ""},     {"&ndash;", "–"},
      {"&mdash;", "—"}, {"&hellip;", "…"},    {"&laquo;", "«"},  {"&raquo;", "»"},
      {"&bdquo;", "„"}, {"&ldquo;", "“"},     {"&rdquo;", "”"},  {"&auml;", "ä"},
      {"&ouml;", "ö"},  {"&uuml;", "ü"},      {"&Auml;", "Ä"},   {"&Ouml;", "Ö"},
      {"&Uuml;", "Ü"},  {"&szlig;", "ß"},     {"&eacute;", "é"}, {"&copy;", "©"}};
  const std::string_view rest = s.substr(i);
  for (const auto& [name, text] : kNamed)
    if (rest.starts_with(name)) {
      out.append(text);
      return name.size();
    }
  if (!rest.starts_with("&#")) return 0;
  const bool hex = rest.size() > 2 && (rest[2] == 'x' || rest[2] == 'X');
  const char* first = rest.data() + (hex ? 3 : 2);
  const char* last = rest.data() + rest.size();
  std::uint32_t cp = 0;
  const auto [end, ec] = std::from_chars(first, last, cp, hex ? 16 : 10);
  // Without digits, without the ";" or with a number too big for 32 bits it is no reference, and
  // the text stays as written.
  if (ec != std::errc() || end == first || end == last || *end != ';') return 0;
  // Zero, surrogates and numbers beyond Unicode have no valid UTF-8 and become U+FFFD.
  if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  char utf8[4];
  out.append(utf8, text::EncodeUtf8(static_cast<char32_t>(cp), utf8));
  // For "&#228;" end is at 5, the ";", which makes 6.
  return static_cast<std::size_t>(end - rest.data()) + 1;
}

}  // namespace

void AppendHtmlText(std::string_view html, std::string& out) {
  for (std::size_t i = 0; i < html.size();) {
    const char c = html[i];
    if (c == '&') {
      // On 0 the "&" falls through to the copy below, so "a & b" is kept.
      if (const std::size_t n = Reference(html, i, out)) {
        i += n;
        continue;
      }
    } else if (c == '<' && html.substr(i).starts_with("<!--")) {
      const std::size_t end = html.find("-->", i + 4);
      i = end == std::string_view::npos ? html.size() : end + 3;
      out += ' ';
      continue;
    } else if (c == '<' && i + 1 < html.size() &&
               (base::ascii::IsAlpha(html[i + 1]) || html[i + 1] == '/' || html[i + 1] == '!' ||
                html[i + 1] == '?')) {
      // For an end tag the name stays empty because of its "/", so a stray "</script>" does not
      // start a skip.
      std::size_t name_end = i + 1;
      while (name_end < html.size() && base::ascii::IsAlpha(html[name_end])) ++name_end;
      std::string name;
      for (std::size_t k = i + 1; k < name_end; ++k) name += base::ascii::Lower(html[k]);
      i = TagEnd(html, i);
      out += ' ';
      // What a script or a style holds is no text of the page.
      if (name == "script" || name == "style") {
        // Letter case does not matter here. The end tag is skipped too; without one, the rest of
        // the HTML is dropped.
        const std::size_t end = base::ascii::FindFold(html, "</" + name, i);
        i = end == std::string_view::npos ? html.size() : TagEnd(html, end);
      }
      continue;
    }
    out += c;
    ++i;
  }
}

}  // namespace sitebuild
