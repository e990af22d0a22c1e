#include "internal/components/translate/resource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace translate {

// Reaches the service's private parts for the tests.
class ServiceTestPeer {
 public:
  static std::string_view detectLanguage(const Service& s, std::string_view header) {
    return s.detectLanguage(header);
  }
};

namespace {

TEST(DetectLanguage, PicksFirstSupportedEntry) {
  const struct {
    std::string header;
    std::string_view want;
  } cases[] = {
      {"", "de"},
      {"en", "en"},
      {"de", "de"},
      {"en-US,en;q=0.9", "en"},
      {"fr-CH, fr;q=0.9, en;q=0.8, de;q=0.7, *;q=0.5", "en"},
      {"de;q=0.1, en;q=1.0", "de"},  // order wins over quality
      {"EN-us", "de"},               // no case folding
      {" en-GB ;q=0.8", "en"},       // the space stays in the tag, but not in its base
      {"en ;q=0.8", "de"},           // the tag is "en "
      {"fr,,en", "en"},
      {"fr,", "de"},
      {"*", "de"},
      {"fr, \ten-AU\r\n", "en"},
      {"fr,\u00a0en\u3000", "en"},  // Unicode white space is trimmed too
      {"fr,\u2003en-GB\u2003", "en"},
      {"\xc2 en", "de"},  // a stray byte is no white space
      {"\xc0\xa0"
       "en",
       "de"},  // nor is an overlong encoding of a space
      {"-en", "de"},
  };
  const auto s = New();
  for (const auto& c : cases)
    EXPECT_EQ(ServiceTestPeer::detectLanguage(*s, c.header), c.want) << '"' << c.header << '"';
}

TEST(Service, SupportsGermanAndEnglishWithGermanDefault) {
  const auto s = New();
  Languages list = s->SupportedLanguages();
  std::vector<std::string_view> langs(list.begin(), list.end());
  std::sort(langs.begin(), langs.end());
  EXPECT_EQ(langs, (std::vector<std::string_view>{"de", "en"}));
  EXPECT_EQ(s->DefaultLanguage(), "de");
}

}  // namespace
}  // namespace translate
