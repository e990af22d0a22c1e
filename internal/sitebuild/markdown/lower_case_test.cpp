// The shared lower case (platform/text/lower_case.h), which the heading ids
// use, against glib's g_utf8_strdown, which made them before: the same for
// every code point, alone and after a capital sigma, whose lower case
// depends on what follows it. Together these are every case glib's lower
// case has in the locales the tool runs in, so every heading keeps its id.
#include "platform/text/lower_case.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/text/utf8.h"

namespace {

std::string Glib(const std::string& s) {
  std::unique_ptr<gchar, decltype(&g_free)> lower(
      g_utf8_strdown(s.data(), static_cast<gssize>(s.size())), &g_free);
  return lower.get();
}

std::string Ours(const std::string& s) {
  std::string out;
  text::AppendLower(out, s);
  return out;
}

TEST(LowerCaseTest, AsGlibOnEveryCodePoint) {
  int differ = 0;
  for (char32_t cp = 1; cp <= 0x10FFFF; ++cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    std::string alone;
    text::AppendUtf8(alone, cp);
    for (const std::string& s : {alone, "\xCE\xA3" + alone, "A" + alone + "\xCE\xA3"}) {
      const std::string glib = Glib(s);
      if (Ours(s) != glib && ++differ <= 20)
        ADD_FAILURE() << "U+" << std::hex << static_cast<unsigned>(cp) << ": glib " << glib
                      << ", ours " << Ours(s);
    }
  }
  EXPECT_EQ(differ, 0);
}

TEST(LowerCaseTest, AsGlibOnTextsWithASigma) {
  for (const std::string s : {"ΟΔΟΣ", "ΟΔΟΣ ΚΑΙ", "ΣΟΦΙΑ", "ΑΣ.", "Σ", "ΣΣ", "ΑΣ\xCC\x81", "ΑΣ1",
                              "ΑΣʰ", "ΑΣ中", "ΑΣǅ", "İSTANBUL", "Ǆǅǆ"})
    EXPECT_EQ(Ours(s), Glib(s)) << s;
}

}  // namespace
