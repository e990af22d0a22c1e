#include "internal/sitebuild/read/tags.h"

#include <gtest/gtest.h>

#include "internal/sitebuild/read/config.h"
#include "internal/sitebuild/testing/temp_site.h"

namespace sitebuild {
namespace {

TEST(TagSlug, LabelsToAddresses) {
  const struct {
    const char* label;
    const char* slug;
  } cases[] = {
      {"Gärten & Flüsse", "gaerten-fluesse"},
      {"Gardens and rivers", "gardens-and-rivers"},
      {"Ölmühle", "oelmuehle"},               // a capital umlaut
      {"ÄRGER ÜBER ÖL", "aerger-ueber-oel"},  // capitals
      {"Straße", "strasse"},
      {"GROẞ", "gross"},               // the capital sharp s
      {"Ga\u0308rten", "gaerten"},     // an umlaut typed as a and a combining mark
      {"Café crème", "café-crème"},    // other letters stay as they are
      {"Москва", "москва"},            // a letter of another alphabet
      {"Ελλάδα 2026", "ελλάδα-2026"},  // and its capitals
      {"日本の庭", "日本の庭"},        // a script without case
      {"Top 10", "top-10"},            // digits
      {"2026", "2026"},
      {"C++ & Rust!", "c-rust"},           // punctuation dropped
      {"Don't panic.", "dont-panic"},      // within a word too
      {"  Viel   Platz  ", "viel-platz"},  // one "-" between words, none around
      {"Obst-  und_Gemüse/Garten", "obst-und-gemuese-garten"},
      {"«Wörter»", "woerter"},
      {"?!", ""},  // nothing to make an address of
  };
  for (const auto& c : cases) EXPECT_EQ(TagSlug(c.label), c.slug) << c.label;
}

// site.yaml's tags: labels as written, and each problem at its line.
TEST(ReadTags, LabelsAndProblems) {
  const std::string languages[] = {"de", "en"};
  const struct {
    const char* tags;
    const char* problems;
  } cases[] = {
      {"  garten: {de: Gärten, en: Gardens}\n  fluss: {de: Fluss}\n", ""},
      {"  Garten: {de: Gärten}\n",
       "site.yaml:4: tag \"Garten\": a tag's key is lower-case letters, digits and \"-\"\n"},
      {"  garten: Gärten\n",
       "site.yaml:4: tag \"garten\" must be a mapping of its label in each language: {de: …, en: "
       "…}\n"},
      {"  garten: {fr: Jardins}\n",
       "site.yaml:4: tag \"garten\": \"fr\" is not a language of the site (de, en)\n"},
      {"  garten: {de: \"?!\"}\n",
       "site.yaml:4: tag \"garten\": its label in de, \"?!\", has no letter or digit to make its "
       "address of\n"},
      {"  garten: {de: [a]}\n", "site.yaml:4: tag \"garten\": its label in de must be text\n"},
      {"  garten:\n    de: Gärten\n  gaerten:\n    de: GÄRTEN\n",
       "site.yaml:7: tag \"gaerten\": its label in de, \"GÄRTEN\", gives the address "
       "/de/tags/gaerten, which the tag \"garten\" has (line 5)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tags);
    testing::TempDir dir;
    dir.write("site.yaml", std::string("name: S\nbase_url: https://s.example\ntags:\n") + c.tags);
    Problems problems;
    const Config config = ReadConfig(SiteFolder(dir.path()), languages, problems);
    EXPECT_EQ(problems.text(), c.problems);
    if (!*c.problems) {
      ASSERT_EQ(config.tags.size(), 2u);
      EXPECT_EQ(config.tags[0].key, "fluss");  // by key
      const Tag* garten = FindTag(config.tags, "garten");
      ASSERT_TRUE(garten);
      ASSERT_TRUE(garten->in("de"));
      EXPECT_EQ(garten->in("de")->text, "Gärten");
      EXPECT_EQ(garten->in("de")->slug, "gaerten");
      EXPECT_EQ(garten->in("en")->slug, "gardens");
      EXPECT_EQ(config.tags[0].in("en"), nullptr);
    }
  }
}

}  // namespace
}  // namespace sitebuild
