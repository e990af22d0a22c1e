/*
 * Checks the ASCII helpers against tables of cases and, where the range is small enough, against
 * every possible input. Many cases sit right beside the edge of a range or differ from a letter by
 * one bit, where a shortcut such as masking the case bit would give a wrong answer.
 */
#include "platform/base/ascii.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace base::ascii;

TEST(Ascii, EqualFold) {
  struct Case {
    std::string_view a, b;
    bool equal;
  } cases[] = {
      {"", "", true},
      {"Content-Type", "content-type", true},
      {"HTTP", "http", true},
      {"Chunked", "CHUNKED", true},
      {"a", "ab", false},
      {"ab", "a", false},
      // Bytes one case bit apart that are not letters stay different.
      {"@", "`", false},
      {"[", "{", false},
      {"^", "~", false},
      {"1", "\x11", false},
      // Bytes above 0x7F are not folded, whatever encoding they belong to.
      {"\xC4", "\xE4", false},
      {"\xC4", "\xC4", true},
      {std::string_view("a\0b", 3), std::string_view("A\0B", 3), true},
  };
  // Each pair is compared both ways round, as the order of the arguments must not matter.
  for (const Case& c : cases) {
    EXPECT_EQ(EqualFold(c.a, c.b), c.equal) << '"' << c.a << "\" \"" << c.b << '"';
    EXPECT_EQ(EqualFold(c.b, c.a), c.equal) << "symmetric: \"" << c.b << "\" \"" << c.a << '"';
  }
}

TEST(Ascii, FindFoldFindsTheFirstFromWhereItStarts) {
  struct Case {
    std::string_view s, lower;
    // `want` counts from the start of `s`, not from `from`: the search from 1 in
    // "</SCRIPT></script>" gives 9. An empty `lower` is found at `from` itself while that lies
    // inside `s`.
    std::size_t from, want;
  } cases[] = {
      {"<p>x</P>", "</p>", 0, 4},
      {"</SCRIPT></script>", "</script>", 1, 9},            // not the one before `from`
      {"</scrip", "</script>", 0, std::string_view::npos},  // cut short at the end
      {"\xC4</p>", "</p>", 0, 1},                           // bytes above ASCII fold to themselves
      {"</p>", "</p>", 9, std::string_view::npos},          // `from` past the end
      {"ab", "", 1, 1},
  };
  for (const auto& c : cases) EXPECT_EQ(FindFold(c.s, c.lower, c.from), c.want) << c.s;
}

TEST(Ascii, TokenCharactersAreExactlyThoseOfRFC9110) {
  const std::string_view tchar =
      "!#$%&'*+-.^_`|~0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  // The counter is an int because an unsigned char would wrap from 255 to 0 and never end the
  // loop. Where char is signed, bytes from 128 up become negative, which a table lookup must cope
  // with.
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    EXPECT_EQ(IsTokenChar(c), tchar.find(c) != std::string_view::npos) << "byte " << b;
  }
  struct Case {
    std::string_view s;
    bool token;
  } cases[] = {
      {"GET", true},        {"X-Custom_1.2", true},
      {"", false},          {"GE T", false},
      {"GE(T", false},      {"a:b", false},
      {"a\"", false},       {"\xC3\xA9", false},
      {"text/html", false}, {"!#$%&'*+-.^_`|~", true},
  };
  for (const Case& c : cases) EXPECT_EQ(IsToken(c.s), c.token) << '"' << c.s << '"';
}

TEST(Ascii, HexDigitsBothWays) {
  for (unsigned v = 0; v < 16; ++v) {
    EXPECT_EQ(HexValue(HexDigit(v, HexCase::kLower)), static_cast<int>(v));
    EXPECT_EQ(HexValue(HexDigit(v, HexCase::kUpper)), static_cast<int>(v));
  }
  // The bytes just outside the three digit ranges: '/' and ':', '@' and 'G', '`' and 'g'. '\xC1'
  // is 'A' with the top bit set.
  struct Case {
    char c;
    int value;
  } cases[] = {{'0', 0},  {'9', 9},  {'a', 10}, {'f', 15},  {'A', 10},
               {'F', 15}, {'g', -1}, {'G', -1}, {'/', -1},  {':', -1},
               {'@', -1}, {'`', -1}, {' ', -1}, {'\0', -1}, {'\xC1', -1}};
  // Printed as a number, since some of these bytes cannot be shown as text.
  for (const Case& c : cases) EXPECT_EQ(HexValue(c.c), c.value) << "byte " << int(c.c);

  // The one difference between the writers: the case of the letters.
  std::string lower, upper;
  // 0x00 and 0x0A show that a leading zero is written.
  for (unsigned char b : {0x00, 0x0A, 0x7F, 0xAB, 0xFF}) {
    AppendHexByte(lower, b, HexCase::kLower);
    AppendHexByte(upper, b, HexCase::kUpper);
  }
  EXPECT_EQ(lower, "000a7fabff");
  EXPECT_EQ(upper, "000A7FABFF");
}

}  // namespace
