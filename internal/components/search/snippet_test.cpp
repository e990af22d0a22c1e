/*
 * Checks the snippet code on its own, without an index: Find makes the occurrences a search would
 * supply, MakeSnippet cuts the text around them, and the tests look at the pieces or at their
 * HTML. The pieces are views into the test's text and lie in an array the caller owns, so both
 * must outlive the snippet. The texts are built from repeated filler, which puts the cuts at
 * offsets that can be worked out.
 */
#include "internal/components/search/snippet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/text/utf8.h"

namespace search {
namespace {

// The occurrences of `words` in `text`, as the index gives them: the
// offset of each whole word, a bit for each of `words`.
std::vector<Occurrence> Find(std::string_view text, std::vector<std::string> words) {
  std::vector<Occurrence> out;
  // Going through the text on the outside gives the occurrences sorted by offset, as MakeSnippet
  // needs them. With {"river", "bridge"}, a river gets the bits 1 and a bridge 2.
  for (std::size_t at = 0; at < text.size(); ++at)
    for (std::size_t i = 0; i < words.size(); ++i)
      if ((at == 0 || text[at - 1] == ' ') && text.substr(at).starts_with(words[i]))
        out.push_back(
            {static_cast<std::uint32_t>(at), static_cast<std::uint32_t>(words[i].size()), 1u << i});
  return out;
}

std::string Html(std::string_view text, const std::vector<Occurrence>& occurrences) {
  SnippetPiece pieces[kMaxSnippetPieces];
  std::string out;
  AppendSnippetHtml(out, MakeSnippet(text, occurrences, pieces));
  return out;
}

std::size_t Chars(std::string_view s) {
  std::size_t n = 0;
  // Counts the bytes that do not continue a character: "Brücke" has 7 bytes and 6 characters.
  for (char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

TEST(SnippetTest, MarksTheWordsAndEscapesTheText) {
  // Shorter than a snippet, so nothing is cut and no "…" appears.
  const std::string text = "Salt & <pepper> \"in\" the soup's garden";
  EXPECT_EQ(
      Html(text, Find(text, {"<pepper>", "garden"})),
      "Salt &amp; <mark>&lt;pepper&gt;</mark> &#34;in&#34; the soup&#39;s <mark>garden</mark>");
  EXPECT_EQ(Html(text, {}), "Salt &amp; &lt;pepper&gt; &#34;in&#34; the soup&#39;s garden");
}

TEST(SnippetTest, AboutAHundredAndSixtyCharactersAroundTheBestPassage) {
  std::string text;
  for (int i = 0; i < 30; ++i) text += "filler words go here and there ";
  const std::size_t lone = text.size();
  text += "river ";  // one word alone
  for (int i = 0; i < 10; ++i) text += "more plain words between them ";
  const std::size_t both = text.size();
  // The lone river is 310 bytes before this one, too far for one passage. The passage here wins
  // with two words against one.
  text += "the river under the bridge ";  // both words close together
  for (int i = 0; i < 30; ++i) text += "and yet more words after them ";
  const std::vector<Occurrence> occurrences = Find(text, {"river", "bridge"});
  ASSERT_EQ(occurrences.size(), 3u);
  ASSERT_EQ(occurrences[0].offset, lone);

  SnippetPiece pieces[kMaxSnippetPieces];
  const Snippet s = MakeSnippet(text, occurrences, pieces);
  std::string plain, marked;
  for (const SnippetPiece& p : s.pieces) {
    plain += p.text;
    if (p.marked) marked += std::string(p.text) + "|";
  }
  EXPECT_EQ(marked, "river|bridge|");
  EXPECT_TRUE(s.cut_before && s.cut_after);
  // The room first gives bytes 1194 to 1354. Both ends fall inside words and move to 1201 and
  // 1352, which leaves 151 characters.
  EXPECT_GE(Chars(plain), 140u);
  EXPECT_LE(Chars(plain), kSnippetChars);
  // Cut between words, around the passage.
  const std::size_t start = s.pieces.front().text.data() - text.data();
  // The pieces point into text, so the difference of the pointers is an offset in it.
  const std::size_t end = s.pieces.back().text.data() + s.pieces.back().text.size() - text.data();
  EXPECT_EQ(text[start - 1], ' ');
  EXPECT_EQ(text[end], ' ');
  EXPECT_LT(start, both);
  // The phrase with both words is 27 bytes long, its last space included.
  EXPECT_GT(end, both + 27);
}

TEST(SnippetTest, NearTheEndTheRoomGoesBefore) {
  std::string text;
  for (int i = 0; i < 20; ++i) text += "words before the end ";
  // The word ends the text at byte 426. With a third of the room before it, the snippet would have
  // some 57 characters, so its start moves back to 266 and then on to a word at 269.
  text += "bridge";
  SnippetPiece pieces[kMaxSnippetPieces];
  const Snippet s = MakeSnippet(text, Find(text, {"bridge"}), pieces);
  EXPECT_TRUE(s.cut_before);
  EXPECT_FALSE(s.cut_after);
  std::string plain;
  for (const SnippetPiece& p : s.pieces) plain += p.text;
  EXPECT_GE(Chars(plain), 140u);
  EXPECT_TRUE(s.pieces.back().marked);
}

TEST(SnippetTest, CutsAtCharactersBoundaries) {
  // Words too long to cut between: the cut falls between characters.
  std::string text;
  for (int i = 0; i < 200; ++i) text += "ä";
  text += " Brücke ";
  for (int i = 0; i < 200; ++i) text += "€";
  SnippetPiece pieces[kMaxSnippetPieces];
  const Snippet s = MakeSnippet(text, Find(text, {"Brücke"}), pieces);
  std::size_t chars = 0;
  for (const SnippetPiece& p : s.pieces) {
    for (std::size_t i = 0; i < p.text.size();) {
      const text::Rune r = text::DecodeAt(p.text, i);
      // A cut inside a character would leave bytes that do not decode.
      ASSERT_NE(r.value, text::kInvalid) << i;
      i += r.width;
      ++chars;
    }
  }
  EXPECT_LE(chars, kSnippetChars);
  EXPECT_GE(chars, 150u);
}

TEST(SnippetTest, ShowsAtMostItsMarks) {
  std::string text;
  // About 80 of these fit in the snippet, far more than may be marked; those past the 24th share
  // the last plain piece.
  for (int i = 0; i < 100; ++i) text += "a ";
  SnippetPiece pieces[kMaxSnippetPieces];
  const Snippet s = MakeSnippet(text, Find(text, {"a"}), pieces);
  std::size_t marks = 0;
  for (const SnippetPiece& p : s.pieces) marks += p.marked;
  EXPECT_EQ(marks, kMaxSnippetMarks);
  EXPECT_LE(s.pieces.size(), kMaxSnippetPieces);
}

}  // namespace
}  // namespace search
