/*
 * Checks Header through its public calls only: case-blind lookup, order of repeated values,
 * replacement, removal and reuse after clear().
 */
#include "platform/http/header.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(Header, NamesIgnoreCaseAndKeepEveryValue) {
  http::Header h;
  h.add("Accept-Language", "en");
  h.add("accept-language", "de");
  h.add("X", "1");
  EXPECT_EQ(h.get("ACCEPT-LANGUAGE"), "en");
  std::vector<std::string_view> values;
  h.each("Accept-language", [&](std::string_view v) { values.push_back(v); });
  EXPECT_EQ(values, (std::vector<std::string_view>{"en", "de"}));
  EXPECT_FALSE(h.has("Missing"));
  EXPECT_EQ(h.get("Missing"), "");
}

TEST(Header, SetReplacesAllAndDelRemovesAll) {
  http::Header h;
  h.add("A", "1");
  h.add("B", "2");
  h.add("a", "3");
  h.set("A", "4");
  // Of A, B, a, the first is overwritten and the third dropped.
  ASSERT_EQ(h.size(), 2u);
  EXPECT_EQ(h.get("a"), "4");
  EXPECT_EQ(h.get("B"), "2");
  h.del("b");
  EXPECT_EQ(h.size(), 1u);
  EXPECT_FALSE(h.has("B"));
}

TEST(Header, ClearKeepsStorageAndForgetsFields) {
  http::Header h;
  // The long value makes the string allocate, so clear() leaves a slot with a real buffer behind.
  h.add("Name", "a long value that does not fit in a small string");
  h.clear();
  EXPECT_TRUE(h.empty());
  EXPECT_FALSE(h.has("Name"));
  h.add("Other", "x");
  // Other now sits in the slot that held Name, whose old text must not show through.
  EXPECT_EQ(h.get("Name"), "");
  EXPECT_EQ(h.get("Other"), "x");
}

}  // namespace
