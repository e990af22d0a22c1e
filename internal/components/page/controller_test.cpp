/*
 * Pins down what callers of the sample source may rely on: lists that are theirs to change,
 * records that outlive the text they were asked for with, and one fixed body for every identifier.
 */
#include "internal/components/page/controller.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace page {
namespace {

TEST(Service, GetPagesReturnsANewListOfTheOneSamplePage) {
  const Service src;
  auto [first, err] = src.GetPages();
  ASSERT_FALSE(err);
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].UID, "asdf");
  EXPECT_EQ(first[0].Title, "asdfAasdf!");
  EXPECT_EQ(first[0].CoverImageUID, "500-1000");

  // Changes the first list both in a record and in its length, so that a list shared between calls
  // would show in the second.
  first[0].UID = "changed";
  first.push_back(first[0]);
  auto [second, err2] = src.GetPages();
  ASSERT_FALSE(err2);
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(second[0].UID, "asdf");
}

TEST(Service, GetPageAnswersEveryIdentifierWithTheSamplePage) {
  const Service src;
  const std::string_view content = src.GetPage(context::Context(), "asdf").value.Content;
  for (std::string_view uid :
       {"asdf", "favicon.png", "", "a b", "a long identifier, longer than any small buffer"}) {
    std::string arg(uid);
    auto [p, err] = src.GetPage(context::Context(), arg);
    // A UID that merely viewed `arg` would now read "overwritten" or dangle.
    arg.assign("overwritten");
    ASSERT_FALSE(err);
    EXPECT_EQ(p.UID, uid) << "the record keeps its own copy";
    EXPECT_EQ(p.Title, "This is my page Title");
    EXPECT_EQ(p.CoverImageUID, "uid");
    EXPECT_EQ(p.Content, content);
  }
}

std::string ReadFixture(const char* name) {
  const auto path = std::filesystem::path(__FILE__).parent_path() / "../../../web/testdata" / name;
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(Service, SampleContentIsTheFixedFragment) {
  const std::string_view c = Service().GetPage(context::Context(), "x").value.Content;
  // Four paragraphs of 587 bytes, headings 37, images 85, eight separators of 2 and the final line
  // feed make 2487.
  EXPECT_EQ(c.size(), 2487u);
  EXPECT_EQ(c, ReadFixture("content.html"));
}

}  // namespace
}  // namespace page
