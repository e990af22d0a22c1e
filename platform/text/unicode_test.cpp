// The classes, lower case and compositions of the generated tables. Their
// lower case is compared with glib's over every code point by the site
// tool's tests (internal/sitebuild/lower_case_test.cpp).
#include <gtest/gtest.h>

#include <string>

#include "platform/text/char_class.h"
#include "platform/text/compose.h"
#include "platform/text/lower_case.h"

namespace text {
namespace {

TEST(CharClassTest, LettersMarksAndNumbersOfAnyScript) {
  const struct {
    char32_t c;
    CharClass cls;
  } cases[] = {
      {U'a', CharClass::kLetter},
      {U'Z', CharClass::kLetter},
      {U'\u00DF', CharClass::kLetter},
      {U'\u03C2', CharClass::kLetter},  // ß, ς
      {U'\u4E2D', CharClass::kLetter},
      {U'\u02B0', CharClass::kLetter},  // 中, a modifier letter
      {U'\u0308', CharClass::kMark},
      {U'\u093E', CharClass::kMark},  // combining diaeresis, a vowel sign
      {U'7', CharClass::kNumber},
      {U'\u0663', CharClass::kNumber},  // Arabic-Indic three
      {U'\u2160', CharClass::kNumber},  // Roman numeral one
      {U' ', CharClass::kOther},
      {U'-', CharClass::kOther},
      {U'\u00A0', CharClass::kOther},
      {U'\u2019', CharClass::kOther},  // no-break space, ’
      {0, CharClass::kOther},
      {U'\U0010FFFF', CharClass::kOther},
      {U'\uE000', CharClass::kOther},  // private use
  };
  for (const auto& c : cases)
    EXPECT_EQ(ClassOf(c.c), c.cls) << std::hex << static_cast<unsigned>(c.c);
}

TEST(LowerCaseTest, AsGlibWritesIt) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"ÄÖÜ Straße ẞ", "äöü straße ß"},
      {"ǅ ǈ", "ǆ ǉ"},                // title case
      {"İ", "i\xCC\x87"},            // i and a combining dot above
      {"Ⓐ Ⅻ", "Ⓐ Ⅻ"},                // not letters: unchanged
      {"ΟΔΟΣ ΟΔΟΣ.", "οδος οδος."},  // a capital sigma at a word's end
      {"ΣΑ", "σα"},
      {"Σ", "ς"},
      {"Σ\xCC\x81"
       "A",
       "ς\xCC\x81"
       "a"},  // a mark after it is no letter
      {"a\xFF"
       "B\xC3",
       "a\xFF"
       "b\xC3"},  // invalid bytes copied
  };
  for (const auto& c : cases) {
    std::string out;
    AppendLower(out, c.in);
    EXPECT_EQ(out, c.out) << c.in;
  }
}

TEST(ComposeTest, PairsThatNfcComposes) {
  EXPECT_EQ(static_cast<unsigned>(Compose(U'a', U'\u0308')), static_cast<unsigned>(U'\u00E4'));
  EXPECT_EQ(static_cast<unsigned>(Compose(U'U', U'\u0308')), static_cast<unsigned>(U'\u00DC'));
  EXPECT_EQ(static_cast<unsigned>(Compose(U'\u00E2', U'\u0301')),
            static_cast<unsigned>(U'\u1EA5'));  // â + acute: ấ
  EXPECT_EQ(static_cast<unsigned>(Compose(U'a', U'b')), 0u);
  EXPECT_EQ(static_cast<unsigned>(Compose(U'\u0308', U'\u0301')),
            0u);  // U+0344 is excluded from composition
}

}  // namespace
}  // namespace text
