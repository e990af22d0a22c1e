#include "platform/text/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace text {
namespace {

// The code points and invalid bytes a text reads as, in order.
std::vector<char32_t> Runes(std::string_view s) {
  std::vector<char32_t> out;
  for (std::size_t i = 0; i < s.size();) {
    const Rune r = DecodeAt(s, i);
    out.push_back(r.value);
    i += r.width;
  }
  return out;
}

TEST(Utf8Test, DecodesValidAndTakesEachInvalidByteAlone) {
  constexpr char32_t X = kInvalid;
  const struct {
    std::string in;
    std::vector<char32_t> runes;
  } cases[] = {
      {"a\xC3\xA4z", {'a', 0xE4, 'z'}},
      {"\xE2\x82\xAC", {0x20AC}},
      {"\xF0\x9F\x8C\xB3", {0x1F333}},
      {"\xC3", {X}},  // cut short
      {"\xE2\x82"
       "a",
       {X, X, 'a'}},                       // cut short before a letter
      {"\xC0\xAF", {X, X}},                // overlong "/"
      {"\xE0\x80\xAF", {X, X, X}},         // overlong, three bytes
      {"\xED\xA0\x80", {X, X, X}},         // a surrogate
      {"\xF4\x90\x80\x80", {X, X, X, X}},  // past U+10FFFF
      {"\x80"
       "b\xFF",
       {X, 'b', X}},  // a lone continuation, a byte never used
      {std::string("a\0b", 3), {'a', 0, 'b'}},
  };
  for (const auto& c : cases) EXPECT_EQ(Runes(c.in), c.runes) << c.in;
}

TEST(Utf8Test, EncodesEveryWidth) {
  for (char32_t cp : {U'a', U'\u00E4', U'\u20AC', U'\U0001F333', U'\U0010FFFF'}) {
    std::string s;
    AppendUtf8(s, cp);
    ASSERT_EQ(Runes(s), std::vector<char32_t>{cp});
  }
}

TEST(Utf8Test, CutsBeforeASequenceThatTheLimitSplits) {
  const struct {
    std::string in;
    std::size_t max, cut;
  } cases[] = {
      {"abc", 5, 3},
      {"ab\xC3\xA4", 3, 2},  // inside ä
      {"ab\xC3\xA4", 4, 4},
      {"a\xF0\x9F\x8C\xB3", 2, 1},  // after each byte of a four-byte sequence
      {"a\xF0\x9F\x8C\xB3", 3, 1},
      {"a\xF0\x9F\x8C\xB3", 4, 1},
      {"a\xF0\x9F\x8C\xB3"
       "b",
       5, 5},
      {"a\x80\x80\x80\x80\x80", 3, 3},  // invalid bytes are cut anywhere
      {"\xC3\xC3\xA4", 2, 1},
  };
  for (const auto& c : cases) EXPECT_EQ(CutAtBoundary(c.in, c.max), c.cut) << c.in << " " << c.max;
}

}  // namespace
}  // namespace text
