#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// A hit's snippet: about 160 characters of one of its page's stored texts
// around the passage where the query's words come closest together, with
// those words marked.
namespace search {

inline constexpr std::size_t kSnippetChars = 160;
// Marks beyond these are shown as plain text.
inline constexpr std::size_t kMaxSnippetMarks = 24;
inline constexpr std::size_t kMaxSnippetPieces = 2 * kMaxSnippetMarks + 1;

// A run of the snippet's text as it is stored, not escaped.
struct SnippetPiece {
  std::string_view text;
  bool marked = false;  // a word of the query
};

struct Snippet {
  std::span<const SnippetPiece> pieces;
  bool cut_before = false;  // the text goes on before the first piece
  bool cut_after = false;   // and after the last
};

// The snippet as HTML: its text escaped, the marked pieces in <mark>, and
// "…" where the text goes on.
void AppendSnippetHtml(std::string& out, const Snippet& snippet);

// A word of a stored text that a word of the query matched.
struct Occurrence {
  std::uint32_t offset = 0;
  std::uint32_t length = 0;
  std::uint32_t words = 0;  // the query's words it matched, a bit for each
};

// How good a passage of occurrences is: the query's words it has, then how
// many occurrences.
struct Passage {
  std::size_t first = 0, last = 0;  // its first and last occurrence
  int words = 0, count = 0;
};
// The best passage of `occurrences` (sorted by offset, not empty) whose
// marked words fit within a snippet with room around them.
Passage BestPassage(std::span<const Occurrence> occurrences);
bool Better(const Passage& a, const Passage& b);

// The snippet of `text` around `occurrences` (sorted by offset, none
// overlapping), or its start when there are none. `pieces` holds
// kMaxSnippetPieces; the snippet's views point into `text`.
Snippet MakeSnippet(std::string_view text, std::span<const Occurrence> occurrences,
                    SnippetPiece* pieces);

}  // namespace search
