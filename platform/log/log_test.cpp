/*
 * Runs the logger from its public calls to the finished text: each test logs while a capturing
 * writer stands in for standard error, then checks the lines that writer collected. Most checks go
 * through a fixture helper that demands exactly one new line, tests its date and time by pattern
 * alone and strips them, so that expectations do not depend on the clock. The output and the
 * threshold are process-wide state, which the fixture puts back after each test.
 */
#include "platform/log/log.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <ctime>
#include <limits>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "platform/log/testing/captured_lines.h"

namespace logging {
namespace {

using namespace std::chrono_literals;

const std::regex kPrefix(R"(^\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} )");
// sizeof counts the terminating null, so the subtraction leaves 20: ten characters of date, a
// space, eight of time and the closing space.
constexpr std::size_t kPrefixLen = sizeof "2025/03/07 14:05:09 " - 1;

class LogTest : public ::testing::Test {
 protected:
  // The threshold outlives the fixture. Left at Error by one test, it would drop the Info lines
  // that the next one waits for.
  void TearDown() override { SetLevel(Level::Info); }

  // The single line written since the last call, without its date and time.
  std::string TakeLine() {
    EXPECT_EQ(out_.lines.size(), 1u);
    // EXPECT_EQ records a failure but carries on, and back() on an empty vector is undefined, so
    // the empty case has to leave here.
    if (out_.lines.empty()) return "";
    std::string line = out_.lines.back();
    out_.lines.clear();
    EXPECT_TRUE(std::regex_search(line, kPrefix)) << line;
    // substr throws when its start lies past the end, so a line shorter than the prefix is
    // returned whole and shows up in the caller's comparison.
    return line.size() < kPrefixLen ? line : line.substr(kPrefixLen);
  }

  // How a value is written as the only attribute of an info line.
  std::string Rendered(const Attr& a) {
    Info("m", {a});
    const std::string line = TakeLine();
    // The key is copied here without the quoting the logger applies, so callers must pass a key
    // that needs none, such as "k".
    const std::string head = "INFO m " + std::string(a.key) + "=";
    EXPECT_TRUE(line.starts_with(head) && line.ends_with("\n")) << line;
    if (!line.starts_with(head) || !line.ends_with("\n")) return line;
    // For "INFO m k=GET\n" the head takes 9 of 13 characters and the line feed one, leaving the 3
    // of "GET". The check above keeps this subtraction from wrapping round.
    return line.substr(head.size(), line.size() - head.size() - 1);
  }

  // Installs itself as the logger's output when the fixture is built and restores standard error
  // when it is destroyed.
  testing::CapturedLines out_;
};

// An invalid sequence is escaped byte by byte. F4 90 80 80 fails at its second byte, since F4
// allows at most 8F there; F4 is then escaped alone, and the three bytes left start no sequence
// either, which gives four escapes.
TEST_F(LogTest, TextQuoting) {
  const struct {
    std::string_view in, want;
  } cases[] = {
      {"", R"("")"},
      {"GET", "GET"},
      {"/de/some-page?c=", R"("/de/some-page?c=")"},
      {R"(a\b)", R"(a\b)"},  // a backslash alone needs no quotes
      {"a b", R"("a b")"},
      {"a=b", R"("a=b")"},
      {R"(say "hi")", R"("say \"hi\"")"},
      {R"(C:\ x)", R"("C:\\ x")"},
      {"\a\b\f\n\r\t\v", R"("\a\b\f\n\r\t\v")"},
      {"nul\x01", R"("nul\x01")"},
      {"\x1b[0m", R"("\x1b[0m")"},
      {"del\x7f", R"("del\x7f")"},
      {"\xff", R"("\xff")"},
      {"ab\xe2\x82", R"("ab\xe2\x82")"},              // truncated U+20AC
      {"\xed\xa0\x80", R"("\xed\xa0\x80")"},          // encoded surrogate
      {"\xc0\xaf", R"("\xc0\xaf")"},                  // overlong "/"
      {"\xf4\x90\x80\x80", R"("\xf4\x90\x80\x80")"},  // past U+10FFFF
      {"a\u00a0b", R"("a\u00a0b")"},
      {"zero\u200bwidth", R"("zero\u200bwidth")"},
      {"\u3000", R"("\u3000")"},
      {"\u0378", R"("\u0378")"},  // unassigned
      {"tag\U000E0001", R"("tag\U000e0001")"},
      {"\ufffd", "\"\ufffd\""},  // looks like a replaced byte, so quoted
      {"ü", "ü"},
      {"Grüße€😀", "Grüße€😀"},
      {"Grüße aus Köln", R"("Grüße aus Köln")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(Rendered(String("k", c.in)), c.want);
  }
}

TEST_F(LogTest, ValueKinds) {
  // An array cannot have zero elements, so this one holds a dummy and the empty case takes a span
  // of length 0 over it.
  const std::string_view none[] = {""};
  const std::string_view one[] = {"de"};
  const std::string_view two[] = {"de", "en"};
  const std::string_view quote[] = {R"(a"b)"};
  // Attributes keep only views and pointers, so these errors and the arrays above are named locals
  // that outlive the table; a temporary would be gone before the loop logs it.
  const base::Error ok;
  const base::Error plain = base::Error::Text("boom");
  const base::Error spaced = base::Error::Text("template \"x\" failed");
  const base::Error sys = std::error_code(ENOENT, std::generic_category());
  const struct {
    const char* name;
    Attr attr;
    std::string_view want;
  } cases[] = {
      {"empty list", List("k", std::span(none, 0)), "[]"},
      {"one element", List("k", one), "[de]"},
      {"two elements", List("k", two), R"("[de en]")"},
      {"element with quote", List("k", quote), R"("[a\"b]")"},
      {"path of one segment", Segments("k", "de"), "[de]"},
      {"path of segments", Segments("k", "de/a b"), R"("[de a b]")"},
      {"path with an empty last segment", Segments("k", "de/"), R"("[de ]")"},
      {"empty path", Segments("k", ""), "[]"},
      {"int", Int("k", -42), "-42"},
      {"min int", Int("k", std::numeric_limits<std::int64_t>::min()), "-9223372036854775808"},
      {"success", Err("k", ok), "<nil>"},
      {"text error", Err("k", plain), "boom"},
      {"error needing quotes", Err("k", spaced), R"("template \"x\" failed")"},
      {"system error", Err("k", sys), R"("no such file or directory")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Rendered(c.attr), c.want);
  }
}

// Below one second a single unit is used: 12500ns has three fraction digits, 500, whose trailing
// zeros go, giving 12.5µs. From one second up, lower units stay even when zero, as in 1h0m0s. The
// minimum's magnitude is one more than the maximum's, hence the endings 808 and 807.
TEST_F(LogTest, Durations) {
  const struct {
    std::chrono::nanoseconds in;
    std::string_view want;
  } cases[] = {
      {0ns, "0s"},
      {1ns, "1ns"},
      {850ns, "850ns"},
      {1us, "1µs"},
      {12500ns, "12.5µs"},
      {1ms, "1ms"},
      {1234567ns, "1.234567ms"},
      {999999999ns, "999.999999ms"},
      {1s, "1s"},
      {2500ms, "2.5s"},
      {90s, "1m30s"},
      {1h, "1h0m0s"},
      {1h + 1ns, "1h0m0.000000001s"},
      {-1500ms, "-1.5s"},
      {-850ns, "-850ns"},
      {std::chrono::nanoseconds::max(), "2562047h47m16.854775807s"},
      {std::chrono::nanoseconds::min(), "-2562047h47m16.854775808s"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(Rendered(Duration("d", c.in)), c.want);
  }
}

TEST_F(LogTest, LineShape) {
  Info("request",
       {String("method", "GET"), String("path", "/asdf"), Duration("duration", 1234567ns)});
  ASSERT_EQ(out_.lines.size(), 1u);
  EXPECT_TRUE(std::regex_match(
      out_.lines[0], std::regex(R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} )"
                                R"(INFO request method=GET path=/asdf duration=1\.234567ms\n)")))
      << out_.lines[0];
  // The line was read directly, so it must be removed by hand before TakeLine, which expects
  // exactly one.
  out_.lines.clear();

  Error("could not extract request path from context");
  EXPECT_EQ(TakeLine(), "ERROR could not extract request path from context\n");

  // The message goes out as given, quotes included, while keys follow the same quoting rule as
  // values, so an empty key becomes "".
  Info("said \"x = y\"", {String("a b", "v"), String("", "v")});
  EXPECT_EQ(TakeLine(), R"(INFO said "x = y" "a b"=v ""=v)"
                        "\n");
}

TEST_F(LogTest, LocalTime) {
  auto format = [](std::time_t t) {
    std::tm tm{};
    localtime_r(&t, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y/%m/%d %H:%M:%S ", &tm);
    return std::string(text);
  };
  // The second may change during the call, so the clock is read on both sides and a stamp matching
  // either reading passes.
  const std::time_t before = std::time(nullptr);
  Warn("tick");
  const std::time_t after = std::time(nullptr);
  ASSERT_EQ(out_.lines.size(), 1u);
  const std::string prefix = out_.lines[0].substr(0, kPrefixLen);
  EXPECT_TRUE(prefix == format(before) || prefix == format(after)) << prefix;
}

TEST_F(LogTest, LevelsAndThreshold) {
  EXPECT_FALSE(Enabled(Level::Debug));
  EXPECT_TRUE(Enabled(Level::Info));
  Debug("HX-Request", {String("value", "true")});
  EXPECT_TRUE(out_.lines.empty());

  // Without this the Debug row below would be dropped and TakeLine would find no line.
  SetLevel(Level::Debug);
  EXPECT_TRUE(Enabled(Level::Debug));
  const struct {
    Level level;
    std::string_view name;
  } cases[] = {
      {Level::Debug, "DEBUG"},
      {Level::Info, "INFO"},
      {Level::Warn, "WARN"},
      {Level::Error, "ERROR"},
      {static_cast<Level>(2), "INFO+2"},
      {static_cast<Level>(9), "ERROR+1"},
  };
  // The number 2 lies between Info at 0 and Warn at 4, so it reads INFO+2; 9 is one above Error at
  // 8.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Log(c.level, "m");
    EXPECT_EQ(TakeLine(), std::string(c.name) + " m\n");
  }

  SetLevel(Level::Error);
  Warn("dropped");
  EXPECT_TRUE(out_.lines.empty());
}

TEST_F(LogTest, DiagnosticHasNoLevel) {
  SetLevel(Level::Error);  // diagnostics ignore the threshold
  Diagnostic("http: TLS handshake error from 10.0.0.1:5000: EOF");
  EXPECT_EQ(TakeLine(), "http: TLS handshake error from 10.0.0.1:5000: EOF\n");
  // This text already ends in a line feed, so none is added, and its quotes stay unescaped.
  Diagnostic("http: panic serving \"x\"\n");
  EXPECT_EQ(TakeLine(), "http: panic serving \"x\"\n");
}

TEST_F(LogTest, ConcurrentLinesStayWhole) {
  constexpr int kThreads = 4, kLines = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      // Letter and length both depend on the thread, from 100 times 'a' to 103 times 'd', so a
      // mixed or cut line cannot match.
      const std::string value(100 + t, static_cast<char>('a' + t));
      for (int i = 0; i < kLines; ++i) Info("line", {Int("t", t), String("v", value)});
    });
  }
  // The vector may be read only after the joins; until then the logger's lock is what keeps the
  // threads' appends to it apart.
  for (auto& th : threads) th.join();
  ASSERT_EQ(out_.lines.size(), std::size_t{kThreads * kLines});
  for (const std::string& w : out_.lines) {
    ASSERT_GE(w.size(), kPrefixLen);
    const std::string rest = w.substr(kPrefixLen);
    // The thread number is the single character after the 12 of "INFO line t=", which is enough
    // while kThreads stays at ten or below.
    const int t = rest[sizeof "INFO line t=" - 1] - '0';
    ASSERT_TRUE(t >= 0 && t < kThreads) << w;
    EXPECT_EQ(rest, "INFO line t=" + std::to_string(t) +
                        " v=" + std::string(100 + t, static_cast<char>('a' + t)) + "\n");
  }
}

}  // namespace
}  // namespace logging
