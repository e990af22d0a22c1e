/*
 * Runs whole searches over small indexes built in memory, and checks how a query is split,
 * matched, ranked, paged and shown. A test hands its documents to Searched, which writes them to
 * bytes, opens an Index on those and sets a Searcher on the index. Most tests then compare page
 * addresses in order, so an expected list states both what matches and how it ranks. What a search
 * returns is valid until the searcher's next one, so addresses and snippets are copied to strings
 * before searching again.
 */
#include "internal/components/search/query.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "internal/components/search/index_writer.h"
#include "platform/base/testing/heap_count.h"

namespace search {
namespace {

// An index of `docs`, opened, and a searcher over it.
struct Searched {
  // The expectations pass on a false result, which is success for both calls. The searcher comes
  // last because it keeps a reference to the opened index.
  Searched(Language lang, const std::vector<Document>& docs) {
    EXPECT_FALSE(WriteIndex(lang, docs, bytes));
    EXPECT_FALSE(Index::Open(bytes, index));
    searcher = std::make_unique<Searcher>(index);
  }
  // The addresses of the hits of `query`'s page `page`.
  std::vector<std::string> urls(std::string_view query, std::uint32_t page = 1) {
    // Copied to strings, since a hit's url is a view that the next search invalidates.
    std::vector<std::string> out;
    for (const Hit& h : searcher->search(query, page).hits) out.emplace_back(h.url);
    return out;
  }
  // An empty string stands for no hit, which lets a table of cases expect "" where nothing may
  // match.
  std::string first(std::string_view query) {
    const std::vector<std::string> u = urls(query);
    return u.empty() ? "" : u.front();
  }

  // Declared in the order they depend on each other, so the searcher is destroyed before the index
  // it refers to. A Searched must stay where it was built, as the searcher holds the address of
  // this index.
  std::string bytes;
  Index index;
  std::unique_ptr<Searcher> searcher;
};

// "Laub" is in the garden and the forest, "Wald" in the forest alone and "Brücke" at the river
// alone. So "laub wald" must leave out the garden, and "laub brü" must find nothing.
std::vector<Document> German() {
  return {
      {"/de/garden",
       "Im Garten",
       "2026-10-01",
       {{"Herbst", "/de/tags/herbst"}},
       "Beete und Wege",
       "Was im Herbst zu tun ist.",
       "Wir schneiden die Rosen und harken das Laub.",
       ""},
      {"/de/forest",
       "Im Wald",
       "2026-09-01",
       {},
       "",
       "",
       "Die Bäume verlieren ihr Laub im Wald.",
       ""},
      {"/de/river", "Am Fluss", "", {}, "", "", "Über die Brücke gehen wir zum Wasser.", ""},
      {"/de/notes",
       "Notizen",
       "",
       {},
       "",
       "",
       "Ein Skript für die Aussaat.",
       "rsync --archive saatgut"},
  };
}

// The first page has "run" but not "running", so a query for the longer form can match it only
// through the stem.
std::vector<Document> English() {
  return {
      {"/en/run", "Morning", "", {}, "", "", "I run along the river every day.", ""},
      {"/en/garden", "Gardening", "", {}, "", "", "Notes on gardening and seeds.", ""},
  };
}

TEST(ReadQueryTest, TwoHundredBytesAtACharactersBoundaryTwelveWords) {
  const std::string a199(199, 'a');
  // After 199 letters a space fills byte 200, so the next word is lost whole; 197 letters, a space
  // and the two bytes of "ä" make exactly 200, and both words stay. The string with control bytes
  // gives its length, 30, since it would otherwise end at its NUL. Its literal is in parts because
  // "\x01F" would read the F as a hex digit.
  const struct {
    std::string query;
    std::vector<std::string> words;
  } cases[] = {
      {a199 + "ä", {a199}},  // ä would end at byte 201
      {a199 + " ä", {a199}},
      {std::string(197, 'a') + " ä", {std::string(197, 'a'), "ä"}},
      {"1 2 3 4 5 6 7 8 9 10 11 12 13",
       {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12"}},
      {std::string("Garten\0Baum\x01"
                   "Fluss\x7F"
                   "See\xFF"
                   "Brücke\xC3",
                   30),
       {"Garten", "Baum", "Fluss", "See", "Brücke"}},
      {"  ,;!  ", {}},
      {"", {}},
  };
  for (const auto& c : cases) {
    const QueryWords q = ReadQuery(c.query);
    EXPECT_EQ(std::vector<std::string>(q.words, q.words + q.count), c.words) << c.query;
  }
}

TEST(SearchTest, FoldsStemsAndFindsTheLastWordAsAPrefix) {
  Searched de(Language::kGerman, German()), en(Language::kEnglish, English());
  // "Baeume" and the "a" with a combining diaeresis both fold to "bäume", which shares its stem
  // with "baum". In the case of 300 letters the cut at 200 bytes drops "Bäume", and the word left
  // matches nothing. "Baum" and "running" are also tried on the other language's index, where they
  // must find nothing.
  const struct {
    Searched& s;
    std::string query, first;
  } cases[] = {
      {de, "Bäume", "/de/forest"},
      {de, "Baeume", "/de/forest"},
      {de, "BAUM", "/de/forest"},
      {de, "Ba\xCC\x88ume", "/de/forest"},
      {de, "Gärten", "/de/garden"},  // the title has "Garten"
      {de, "Brü", "/de/river"},      // Brücke, while typing
      {de, "bruecke", "/de/river"},
      {de, "saatgut", "/de/notes"},     // only in code
      {de, "herbst", "/de/garden"},     // a tag and the description
      {de, "laub wald", "/de/forest"},  // every word required
      {de, "laub brü", ""},
      {de, "running", ""},  // English
      {de, "B", ""},        // one letter is no prefix
      {de, "", ""},
      {de, std::string(300, 'x') + " Bäume", ""},  // past 200 bytes
      {en, "running", "/en/run"},
      {en, "gardeni", "/en/garden"},  // typed in part, beyond its term "garden"
      {en, "Rivers", "/en/run"},
      {en, "Baum", ""},  // German
  };
  for (const auto& c : cases) EXPECT_EQ(c.s.first(c.query), c.first) << c.query;
}

// Six pages alike but for the field that holds "kiesel".
TEST(SearchTest, RanksByFieldWeightThenNewestFirst) {
  std::vector<Document> docs;
  const char* names[] = {"title", "headings", "tags", "description", "body", "code"};
  // The dates run against the weights: the title's page is the oldest and the code's the newest,
  // so an order by date alone would fail.
  const char* dates[] = {"2020-01-01", "2020-01-02", "2020-01-03",
                         "2020-01-04", "2020-01-05", "2020-01-06"};
  for (int f = 0; f < 6; ++f) {
    Document d{std::string("/de/") + names[f],
               "Rot Blau",
               dates[f],
               {{"Gelb Grün", "/t"}},
               "Rot Blau",
               "Rot Blau",
               "Rot Blau",
               "Rot Blau"};
    // In the order of names. "Kiesel Blau" has two words like the text it replaces, so field
    // lengths stay equal across the pages and the weight alone sets the scores apart. The pointers
    // lead into d, so the text is set before d is copied into docs.
    std::string* fields[] = {&d.title,       &d.headings, &d.tags[0].label,
                             &d.description, &d.body,     &d.code};
    *fields[f] = "Kiesel Blau";
    docs.push_back(d);
  }
  Searched s(Language::kGerman, docs);
  // Headings and tags weigh the same: the newer first.
  EXPECT_EQ(s.urls("kiesel"),
            (std::vector<std::string>{"/de/title", "/de/tags", "/de/headings", "/de/description",
                                      "/de/body", "/de/code"}));
}

TEST(SearchTest, TiesNewestFirstThenUndated) {
  std::vector<Document> docs;
  // One title and no other text, so the scores are equal and only the date and the order of
  // writing can decide.
  for (const char* date : {"", "2024-05-01", "2026-01-01", "", "2025-12-31"})
    docs.push_back(
        {std::string("/en/") + (*date ? date : "undated"), "Stone", date, {}, "", "", "", ""});
  // The second undated page, which would otherwise have the first one's address and hide their
  // order.
  docs[3].url = "/en/undated-2";
  Searched s(Language::kEnglish, docs);
  EXPECT_EQ(s.urls("stone"),
            (std::vector<std::string>{"/en/2026-01-01", "/en/2025-12-31", "/en/2024-05-01",
                                      "/en/undated", "/en/undated-2"}));
}

TEST(SearchTest, TenHitsAPage) {
  std::vector<Document> docs;
  // The run of x differs from page to page, but the body keeps two words, so 25 distinct pages
  // match "stone" alike.
  for (int i = 0; i < 25; ++i)
    docs.push_back({"/en/" + std::to_string(i),
                    "Stone " + std::to_string(i),
                    "",
                    {},
                    "",
                    "",
                    std::string(static_cast<std::size_t>(i) + 1, 'x') + " stone",
                    ""});
  Searched s(Language::kEnglish, docs);
  std::vector<std::string> seen;
  // 25 hits at ten a page make pages of 10, 10 and 5.
  for (std::uint32_t page : {1u, 2u, 3u}) {
    const Results r = s.searcher->search("stone", page);
    EXPECT_EQ(r.total, 25u);
    EXPECT_EQ(r.pages, 3u);
    EXPECT_EQ(r.page, page);
    EXPECT_EQ(r.hits.size(), page < 3 ? 10u : 5u);
    for (const Hit& h : r.hits) seen.emplace_back(h.url);
  }
  std::vector<std::string> sorted = seen;
  std::sort(sorted.begin(), sorted.end());
  // std::unique finds only neighbours that are equal, hence the sort. With 25 distinct addresses
  // seen, no page was left out either.
  EXPECT_EQ(std::unique(sorted.begin(), sorted.end()), sorted.end());  // no hit twice
  EXPECT_EQ(seen.size(), 25u);
  // Pages count from 1, so 0 is out of range just as 4 is. The total is still reported.
  for (std::uint32_t past : {0u, 4u, 1000u}) {
    const Results r = s.searcher->search("stone", past);
    EXPECT_TRUE(r.hits.empty()) << past;
    EXPECT_EQ(r.total, 25u);
  }
}

TEST(SearchTest, AHitShowsItsPageWithASnippet) {
  std::vector<Document> docs = German();
  docs[2].body =
      "Am Morgen liegt Nebel über dem Wasser & den Wiesen. " + docs[2].body +
      " Danach gehen wir am Ufer entlang nach Hause, wo der Ofen <warm> ist und die Katze schläft.";
  docs[0].tags.push_back({"Rosen & Laub", "/de/tags/rosen"});
  Searched s(Language::kGerman, docs);
  Results r = s.searcher->search("brücken wasser", 1);
  ASSERT_EQ(r.hits.size(), 1u);
  std::string html;
  AppendSnippetHtml(html, r.hits[0].snippet);
  EXPECT_EQ(r.hits[0].title, "Am Fluss");
  EXPECT_EQ(r.hits[0].date, "");
  // From the first "Wasser" to the last is 59 bytes, within the 110 a passage may span, so all
  // three marks are in it. Fewer than a third of the spare characters lie before it, so the
  // snippet starts with the text. Its 160 characters end inside "und", and the cut moves back to
  // the space after "ist".
  EXPECT_EQ(
      html,
      "Am Morgen liegt Nebel über dem <mark>Wasser</mark> &amp; den Wiesen. Über die "
      "<mark>Brücke</mark> "
      "gehen wir zum <mark>Wasser</mark>. Danach gehen wir am Ufer entlang nach Hause, wo der Ofen "
      "&lt;warm&gt; ist…");

  r = s.searcher->search("rosen", 1);
  ASSERT_EQ(r.hits.size(), 1u);
  const Hit& h = r.hits[0];
  EXPECT_EQ(h.date, "2026-10-01");
  ASSERT_EQ(h.tag_count, 2u);
  // The label comes back as stored, with its "&" not escaped.
  EXPECT_EQ(s.searcher->tag(h.first_tag + 1).label, "Rosen & Laub");
  EXPECT_EQ(s.searcher->tag(h.first_tag + 1).url, "/de/tags/rosen");
  html.clear();
  AppendSnippetHtml(html, h.snippet);
  EXPECT_EQ(html, "Wir schneiden die <mark>Rosen</mark> und harken das Laub.");

  // Matched only in its title: the start of its text.
  html.clear();
  AppendSnippetHtml(html, s.searcher->search("notizen", 1).hits[0].snippet);
  EXPECT_EQ(html, "Ein Skript für die Aussaat.");
}

TEST(SearchTest, ASearchAllocatesNothing) {
  Searched s(Language::kGerman, German());
  // One search before the count is taken, so that anything set up on first use is not counted.
  s.searcher->search("Bäume", 1);
  const long before = testing_support::HeapAllocations();
  std::uint32_t total = 0;
  for (const char* q : {"Bäume laub", "Brü", "die", "nichts", "gehen wir zum"})
    total += s.searcher->search(q, 1).total;
  EXPECT_EQ(testing_support::HeapAllocations(), before);
  // Some of the queries must match, or the test could pass on searches that end early.
  EXPECT_GT(total, 0u);
}

}  // namespace
}  // namespace search
