#include "internal/components/search/snippet.h"

#include <bit>

#include "platform/base/html_escape.h"

namespace search {

namespace {

// The longest stretch of marked words a passage spans, so that a third of
// the snippet's room or more is left for the words around them.
constexpr std::size_t kPassageBytes = 110;
// How far a cut looks for a space rather than split a word.
constexpr std::size_t kWordReach = 24;

bool Continues(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

std::size_t Back(std::string_view s, std::size_t at, std::size_t chars) {
  for (; chars > 0 && at > 0; --chars) {
    --at;
    while (at > 0 && Continues(s[at])) --at;
  }
  return at;
}

std::size_t Forward(std::string_view s, std::size_t at, std::size_t chars) {
  for (; chars > 0 && at < s.size(); --chars) {
    ++at;
    while (at < s.size() && Continues(s[at])) ++at;
  }
  return at;
}

std::size_t Chars(std::string_view s) {
  std::size_t n = 0;
  for (char c : s) n += !Continues(c);
  return n;
}

// [start, end) moved onto the spaces between words where one is near,
// without leaving out [keep_start, keep_end).
void SnapToWords(std::string_view text, std::size_t& start, std::size_t& end,
                 std::size_t keep_start, std::size_t keep_end) {
  if (start > 0 && text[start - 1] != ' ') {
    for (std::size_t i = start; i < keep_start && i < start + kWordReach; ++i)
      if (text[i] == ' ') {
        start = i + 1;
        break;
      }
  }
  if (end < text.size() && text[end] != ' ') {
    for (std::size_t i = end; i > keep_end && i + kWordReach > end; --i)
      if (text[i - 1] == ' ') {
        end = i - 1;
        break;
      }
  }
  while (start < end && text[start] == ' ') ++start;
  while (end > start && text[end - 1] == ' ') --end;
}

}  // namespace

bool Better(const Passage& a, const Passage& b) {
  return a.words != b.words ? a.words > b.words : a.count > b.count;
}

Passage BestPassage(std::span<const Occurrence> occurrences) {
  // A window [i, j] slid along the occurrences, with a count of each
  // word's occurrences in it.
  int count[32] = {};
  int words = 0;
  auto add = [&](std::uint32_t bits, int by) {
    for (; bits; bits &= bits - 1) {
      int& c = count[std::countr_zero(bits)];
      words += (c == 0) - (c + by == 0);
      c += by;
    }
  };
  Passage best;
  const std::size_t n = occurrences.size();
  std::size_t j = 0;  // one past the window
  for (std::size_t i = 0; i < n; ++i) {
    if (j <= i) {
      j = i + 1;
      add(occurrences[i].words, 1);
    }
    const std::uint64_t start = occurrences[i].offset;
    while (j < n &&
           std::uint64_t{occurrences[j].offset} + occurrences[j].length - start <= kPassageBytes)
      add(occurrences[j++].words, 1);
    const Passage p{i, j - 1, words, static_cast<int>(j - i)};
    if (i == 0 || Better(p, best)) best = p;
    add(occurrences[i].words, -1);
  }
  return best;
}

Snippet MakeSnippet(std::string_view text, std::span<const Occurrence> occurrences,
                    SnippetPiece* pieces) {
  std::size_t start = 0, end, keep_start = 0, keep_end = 0;
  if (occurrences.empty()) {
    end = Forward(text, 0, kSnippetChars);
  } else {
    const Passage p = BestPassage(occurrences);
    keep_start = occurrences[p.first].offset;
    keep_end = std::min<std::size_t>(
        text.size(), std::size_t{occurrences[p.last].offset} + occurrences[p.last].length);
    keep_start = std::min(keep_start, keep_end);
    const std::size_t span = Chars(text.substr(keep_start, keep_end - keep_start));
    const std::size_t room = span < kSnippetChars ? kSnippetChars - span : 0;
    start = Back(text, keep_start, room / 3);
    end = Forward(text, start, kSnippetChars);
    // Near the end of the text, the room goes before the passage.
    if (end == text.size()) start = std::min(start, Back(text, end, kSnippetChars));
    if (end < keep_end) end = keep_end;
  }
  SnapToWords(text, start, end, keep_start, keep_end);

  std::size_t n = 0, marks = 0, at = start;
  for (const Occurrence& o : occurrences) {
    if (marks == kMaxSnippetMarks) break;
    if (o.offset < at || o.length == 0 || std::size_t{o.offset} + o.length > end) continue;
    if (o.offset > at) pieces[n++] = {text.substr(at, o.offset - at), false};
    pieces[n++] = {text.substr(o.offset, o.length), true};
    ++marks;
    at = o.offset + o.length;
  }
  if (end > at) pieces[n++] = {text.substr(at, end - at), false};
  return {std::span<const SnippetPiece>(pieces, n), start > 0, end < text.size()};
}

void AppendSnippetHtml(std::string& out, const Snippet& snippet) {
  if (snippet.cut_before) out.append("…");
  for (const SnippetPiece& p : snippet.pieces) {
    if (p.marked) out.append("<mark>");
    base::AppendHTMLEscaped(out, p.text);
    if (p.marked) out.append("</mark>");
  }
  if (snippet.cut_after) out.append("…");
}

}  // namespace search
