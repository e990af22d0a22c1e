/*
 * Checks how a raw query string becomes the query that is searched for and how that query is
 * written back into an address. It also covers layouts::Shell, which splits a page's text at its
 * holes. The cases are plain tables or strings and need no server.
 */
#include "internal/handlers/handlesearch/request.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/base/testing/heap_count.h"
#include "web/layouts/shell.h"

namespace handlesearch {
namespace {

TEST(ReadRequest, TheQueryAsItCountsAndThePage) {
  const std::string twelve = "a b c d e f g h i j k l";
  // The limits are 200 bytes and twelve words. In the case of 199 x and an "ä", the two bytes of
  // "ä" are the 200th and 201st, so the cut falls back to 199. The page is read undecoded, so
  // "%32" gives 0 although it stands for "2".
  const struct {
    std::string raw;
    std::string query;
    std::uint32_t page;
  } cases[] = {
      {"q=B%C3%A4ume+im+Wald", "Bäume im Wald", 1},
      {"page=2&q=Garten", "Garten", 2},
      {"q=Garten&page=02", "Garten", 2},
      {"q=Garten&q=Fluss", "Garten", 1},  // the first
      {"%71=Garten", "Garten", 1},        // the name decoded too
      {"", "", 1},
      {"q=", "", 1},
      {"q", "", 1},
      {"q=%20%20x%09%0Ay%00z%7F%C2%85%EF%BF%BE%20", "x y z", 1},  // controls, non-characters
      {"q=%FFa%C3b%E2%82", "a b", 1},                             // invalid UTF-8
      {"q=%zz", "", 1},                                           // malformed: no q
      {"q=a+%3Cb%3E+%26", "a <b> &", 1},                          // written escaped, not here
      {"q=" + std::string(250, 'x'), std::string(200, 'x'), 1},
      {"q=" + std::string(199, 'x') + "%C3%A4", std::string(199, 'x'), 1},  // a whole character
      {"q=" + twelve + "+m+n", twelve, 1},
      {"q=" + twelve + "+", twelve, 1},
      {"q=x&page=", "x", 1},
      {"q=x&page=0", "x", 0},
      {"q=x&page=-1", "x", 0},
      {"q=x&page=1.5", "x", 0},
      {"q=x&page=99999999", "x", 0},
      {"q=x&page=%32", "x", 0},  // not a digit as it stands
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.raw.substr(0, 60));
    // The query is a view into this buffer, which must outlive the checks below.
    QueryBuffer buffer;
    const Request r = ReadRequest(c.raw, buffer);
    EXPECT_EQ(r.query, c.query);
    EXPECT_EQ(r.page, c.page);
  }
}

TEST(ReadRequest, AllocatesNothing) {
  const std::string raw = "q=" + std::string(600, 'x') + "&page=3";
  QueryBuffer buffer;
  // Counted only after raw is built, as that string takes heap memory itself.
  const long before = testing_support::HeapAllocations();
  const Request r = ReadRequest(raw, buffer);
  EXPECT_EQ(testing_support::HeapAllocations(), before);
  EXPECT_EQ(r.query.size(), 200u);
}

TEST(AppendQueryParameter, EncodesAllButTheUnreserved) {
  std::string out;
  AppendQueryParameter(out, "Bäume & <x>/a-b_c.d~e");
  EXPECT_EQ(out, "?q=B%C3%A4ume+%26+%3Cx%3E%2Fa-b_c.d~e");
  out.clear();
  AppendQueryParameter(out, "");
  EXPECT_EQ(out, "");
}

TEST(Shell, ItsPiecesAndHoles) {
  layouts::Shell shell;
  const std::string text = "<title>" + layouts::Shell::Hole('t') + "</title><p>" +
                           layouts::Shell::Hole('r') + layouts::Shell::Hole('r') + "</p>";
  ASSERT_TRUE(shell.open(text));
  // Three holes make four pieces: each piece is the markup before its hole, empty between two
  // adjacent holes, and the last has the hole '\0'.
  EXPECT_EQ(shell.holes(), "trr");
  ASSERT_EQ(shell.pieces().size(), 4u);
  EXPECT_EQ(shell.pieces()[0].markup, "<title>");
  EXPECT_EQ(shell.pieces()[1].markup, "</title><p>");
  EXPECT_EQ(shell.pieces()[2].markup, "");
  EXPECT_EQ(shell.pieces()[3].markup, "</p>");
  EXPECT_EQ(shell.pieces()[3].hole, '\0');
  // The shell still holds four pieces here, so the loop also shows that a failed open leaves none
  // of them behind.
  for (const std::string& bad : {std::string("a\x01"), std::string("a\x01t"),
                                 std::string("\x01\x01\x01"), std::string(40, '\x01')}) {
    EXPECT_FALSE(shell.open(bad));
    EXPECT_TRUE(shell.pieces().empty());
  }
  // Fifteen holes are the most that a shell takes; the sixteenth makes open fail.
  std::string many;
  for (int i = 0; i < 15; ++i) many += layouts::Shell::Hole('x');
  EXPECT_TRUE(shell.open(many));
  EXPECT_FALSE(shell.open(many + layouts::Shell::Hole('x')));
}

}  // namespace
}  // namespace handlesearch
