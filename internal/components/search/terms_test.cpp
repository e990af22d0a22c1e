/*
 * Checks how text becomes search terms: where words start and end, how a word folds and which
 * words share a stem. The first three tests run tables of inputs and expected results through a
 * Words or an Analyzer; the last two cover the byte limit and the heap. An Analyzer overwrites its
 * forms on the next call, so a result that must outlast another call is copied into a string
 * first.
 */
#include "internal/components/search/terms.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/testing/heap_count.h"

namespace search {
namespace {

TEST(WordsTest, SeparatedByAnythingButLettersMarksAndNumbers) {
  // Literals are split after a hex escape where the next letter is itself a hex digit: "\x88ber"
  // would read "be" as part of the escape.
  const struct {
    std::string text;
    std::vector<std::string> words;
  } cases[] = {
      {"Frost am Fluss, 2026!", {"Frost", "am", "Fluss", "2026"}},
      {"U\xCC\x88"
       "ber Bäume",
       {"U\xCC\x88"
        "ber",
        "Bäume"}},  // a combining mark stays in its word
      {std::string("a\0b\x01"
                   "c\x7F"
                   "d",
                   7),
       {"a", "b", "c", "d"}},
      {"a\xFF"
       "b\xC3"
       "c\xE2\x82"
       "d",
       {"a", "b", "c", "d"}},  // invalid bytes
      {"snake_case e-mail", {"snake", "case", "e", "mail"}},
      {"中文 ΟΔΟΣ", {"中文", "ΟΔΟΣ"}},
      {" \t ", {}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> got;
    Words words(c.text);
    // Offsets count bytes, not characters, so they can cut the std::string directly.
    for (Word w; words.next(w);) got.push_back(c.text.substr(w.offset, w.length));
    EXPECT_EQ(got, c.words) << c.text;
  }
}

TEST(AnalyzerTest, FoldsGermanUmlautsBothWays) {
  Analyzer de(Language::kGerman), en(Language::kEnglish);
  const struct {
    Analyzer& analyzer;
    std::string word, folded;
  } cases[] = {
      {de, "Bäume", "bäume"},         {de, "Baeume", "bäume"},
      {de, "BAEUME", "bäume"},        {de, "BÄUME", "bäume"},
      {de, "Ba\xCC\x88ume", "bäume"},  // a and a combining diaeresis
      {de, "BA\xCC\x88UME", "bäume"}, {de, "Oel", "öl"},
      {de, "Uebung", "übung"},        {de, "Quelle", "quelle"},  // "ue" after "q" is no ü
      {de, "Straße", "strasse"},      {de, "STRASSE", "strasse"},
      {de, "GROẞ", "gross"},                                 // capital sharp s
      {en, "Baeume", "baeume"},                              // only German spells umlauts out
      {en, "Bäume", "bäume"},         {en, "ΟΔΟΣ", "οδοσ"},  // a final sigma as any other
      {en, "İ", "i\xCC\x87"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.analyzer.fold(c.word), c.folded) << c.word;
}

TEST(AnalyzerTest, StemsByTheLanguagesSnowballStemmer) {
  Analyzer de(Language::kGerman), en(Language::kEnglish);
  const struct {
    Analyzer& analyzer;
    std::string word, same_term_as;
  } cases[] = {
      {de, "Gärten", "Garten"},     {de, "Gaerten", "Garten"},  {de, "Bäume", "Baum"},
      {de, "Brücken", "Brücke"},    {de, "Straßen", "Strasse"}, {en, "running", "run"},
      {en, "gardens", "gardening"}, {en, "Running", "runs"},
  };
  for (const auto& c : cases) {
    // Copied because the next line calls forms() on the same analyzer, which ends the life of this
    // view.
    const std::string term(c.analyzer.forms(c.word).term);
    EXPECT_EQ(term, c.analyzer.forms(c.same_term_as).term) << c.word;
    EXPECT_FALSE(term.empty()) << c.word;
  }
  EXPECT_EQ(en.forms("running").term, "run");
  EXPECT_NE(std::string(de.forms("Garten").term), std::string(de.forms("Gärtner").term));
}

TEST(AnalyzerTest, CutsALongWordAtACharactersBoundary) {
  Analyzer de(Language::kGerman);
  std::string umlauts;
  // 40 letters of two bytes make 80 bytes; the limit of 64 falls exactly after the 32nd.
  for (int i = 0; i < 40; ++i) umlauts += "Ä";
  const std::string_view folded = de.fold(umlauts);
  EXPECT_EQ(folded.size(), kMaxTermBytes);
  EXPECT_EQ(folded.substr(0, 4), "ää");
  EXPECT_EQ(de.fold(std::string(100, 'a')).size(), kMaxTermBytes);
  // Where composing or an umlaut makes the last character wider.
  std::string spelt, decomposed;
  for (int i = 0; i < 40; ++i) {
    spelt += "ae";
    decomposed += "a\xCC\x88";
  }
  // The extra "a" shifts each two-byte "ä" to an odd offset: 1 + 31 * 2 = 63, and one more would
  // end at 65. So 63 bytes is right there, and 64 without the shift.
  for (const std::string& word : {spelt, "a" + spelt, decomposed, "a" + decomposed}) {
    EXPECT_LE(de.fold(word).size(), kMaxTermBytes) << word;
    EXPECT_GE(de.fold(word).size(), kMaxTermBytes - 1) << word;
  }
  EXPECT_TRUE(de.forms("").term.empty());
}

TEST(AnalyzerTest, AllocatesNothingOnceMade) {
  Analyzer de(Language::kGerman);
  // Counted only after the constructor, which may allocate.
  const long before = testing_support::HeapAllocations();
  std::size_t total = 0;
  for (const char* w :
       {"Gärten", "Baeume", "Donaudampfschifffahrtsgesellschaftskapitänsmütze", "x"})
    total += de.forms(w).term.size();
  EXPECT_EQ(testing_support::HeapAllocations(), before);
  // Shows that the calls gave real terms and did not pass by doing nothing.
  EXPECT_GT(total, 0u);
}

}  // namespace
}  // namespace search
