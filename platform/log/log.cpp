/*
 * Turns a log call into one finished text line and passes it on whole, to standard error through
 * WriteLine or to the writer that SetOutput installed. Log drops a record below the threshold
 * before it formats anything, then appends time, level, message and the key=value pairs in that
 * order; Diagnostic writes only time and text. Both build the line in the calling thread's own
 * buffer, so formatting takes no lock, and the buffer holds one line at a time. Values that would
 * blur the key=value form are quoted and escaped on the way in.
 */
#include "platform/log/log.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>

#include "platform/base/adaptive_mutex.h"
#include "platform/base/ascii.h"
#include "platform/log/lines.h"
#include "platform/text/utf8.h"

namespace logging {
namespace {

std::atomic<int> threshold{static_cast<int>(Level::Info)};

// A writer that tests put in place of standard error, and the lock that
// keeps its lines whole. Lines for standard error need no lock: each is
// written whole, alone or in a batch (lines.h).
base::AdaptiveMutex output_mu;
std::atomic<base::Writer*> output{nullptr};

constexpr std::size_t kLineReserve = 512;
// A rare huge line should not pin its buffer for the thread's lifetime.
constexpr std::size_t kLineKeep = 64 * 1024;

// Both ends belong to the range.
struct Range {
  char32_t lo, hi;
};

constexpr Range kPrintable[] = {
#include "platform/log/unicode_table.inc"
};

// upper_bound finds the first range that begins after r, so only the range just before it can hold
// r. This needs the table sorted by lo, with no overlaps. When r lies before the first range there
// is no earlier one to look at, hence the test against begin.
bool IsPrintable(char32_t r) {
  const Range* end = std::end(kPrintable);
  const Range* it = std::upper_bound(std::begin(kPrintable), end, r,
                                     [](char32_t v, const Range& x) { return v < x.lo; });
  return it != std::begin(kPrintable) && r <= (it - 1)->hi;
}

constexpr char32_t kReplacement = 0xFFFD;

// Every space character above ASCII is also non-printable (the table
// generator checks this), so printability alone decides there. A literal
// U+FFFD is quoted as well, like a replaced invalid byte would be.
bool NeedsQuoting(std::string_view s) {
  // Bare, an empty value would leave nothing after the equals sign.
  if (s.empty()) return true;
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      // The first test covers the control characters as well as the space. A backslash alone does
      // not force quotes: it stays single in a bare value and is doubled only inside a quoted one.
      if (b <= ' ' || b == '=' || b == '"' || b == 0x7F) return true;
      ++i;
      continue;
    }
    const text::Rune r = text::DecodeAt(s, i);
    if (r.value == text::kInvalid || r.value == kReplacement || !IsPrintable(r.value)) return true;
    i += r.width;
  }
  return false;
}

// Writes exactly `digits` digits, highest first, so small values are padded with zeros: 0x85 with
// 4 digits is shifted by 12, 8, 4 and 0 and gives 0085.
void AppendHex(std::string& buf, const char* prefix, std::uint32_t v, int digits) {
  buf += prefix;
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
    buf += base::ascii::HexDigit(v >> shift, base::ascii::HexCase::kLower);
}

void AppendQuoted(std::string& buf, std::string_view s) {
  buf += '"';
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b >= 0x80) {
      const text::Rune r = text::DecodeAt(s, i);
      if (r.value == text::kInvalid) {
        // The raw byte is written, not a code point, so the log shows what the input really held.
        AppendHex(buf, "\\x", b, 2);
      } else if (IsPrintable(r.value)) {
        buf.append(s.substr(i, r.width));
      } else if (r.value < 0x10000) {
        AppendHex(buf, "\\u", r.value, 4);
      } else {
        AppendHex(buf, "\\U", r.value, 8);
      }
      // The loop advances only by this width, so DecodeAt must report at least 1 for an invalid
      // byte too.
      i += r.width;
      continue;
    }
    switch (b) {
      case '"':
        buf += "\\\"";
        break;
      case '\\':
        buf += "\\\\";
        break;
      case '\a':
        buf += "\\a";
        break;
      case '\b':
        buf += "\\b";
        break;
      case '\f':
        buf += "\\f";
        break;
      case '\n':
        buf += "\\n";
        break;
      case '\r':
        buf += "\\r";
        break;
      case '\t':
        buf += "\\t";
        break;
      case '\v':
        buf += "\\v";
        break;
      default:
        // Control characters without a short escape end up here: 0x1B becomes \x1b.
        if (b < ' ' || b == 0x7F) {
          AppendHex(buf, "\\x", b, 2);
        } else {
          buf += static_cast<char>(b);
        }
    }
    ++i;
  }
  buf += '"';
}

void AppendText(std::string& buf, std::string_view s) {
  if (NeedsQuoting(s)) {
    AppendQuoted(buf, s);
  } else {
    buf.append(s);
  }
}

// Writes the digits of v to the end of the space before `end`; returns where
// they begin.
char* FormatUint(char* end, std::uint64_t v) {
  // The body runs once even for zero, which gives "0" and not an empty text.
  do {
    *--end = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v > 0);
  return end;
}

// Writes the fraction v / 10^prec without trailing zeros (and without the
// point when it is zero) before `end`; leaves the integer part in v.
char* FormatFraction(char* end, std::uint64_t& v, int prec) {
  // Turns true at the first nonzero digit from the right; zeros after that are kept. With v = 1050
  // and prec = 3 the last 0 is skipped, 5 and 0 are written, then the point: ".05", and v is left
  // as 1.
  bool print = false;
  for (int i = 0; i < prec; ++i) {
    const std::uint64_t digit = v % 10;
    print = print || digit != 0;
    if (print) *--end = static_cast<char>('0' + digit);
    v /= 10;
  }
  if (print) *--end = '.';
  return end;
}

void AppendDuration(std::string& buf, std::chrono::nanoseconds d) {
  char text[32];
  char* end = text + sizeof text;
  // The text grows from right to left, so each unit goes in before its number and the micro sign's
  // second byte before its first. The longest result, for the most negative count, is
  // -2562047h47m16.854775808s, 25 bytes.
  char* p = end;
  const std::int64_t n = d.count();
  // Unsigned negation keeps the most negative value exact.
  std::uint64_t u = n < 0 ? 0 - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
  constexpr std::uint64_t kMicro = 1000, kMilli = 1000 * kMicro, kSecond = 1000 * kMilli;
  if (u == 0) {
    buf += "0s";
    return;
  }
  // Below one second a single unit is used, and prec is the number of decimal digits between it
  // and a nanosecond: 1500 ns gives "1.5" and the micro unit.
  if (u < kSecond) {
    *--p = 's';
    int prec;
    if (u < kMicro) {
      prec = 0;
      *--p = 'n';
    } else if (u < kMilli) {
      prec = 3;
      *--p = '\xB5';  // U+00B5 MICRO SIGN
      *--p = '\xC2';
    } else {
      prec = 6;
      *--p = 'm';
    }
    p = FormatFraction(p, u, prec);
    p = FormatUint(p, u);
  } else {
    *--p = 's';
    // For 90.5 s this writes ".5" and leaves u = 90; then 90 % 60 gives 30 and 90 / 60 gives 1, so
    // the text is 1m30.5s. Once a larger unit appears the smaller ones stay, even at zero: one
    // hour is 1h0m0s.
    p = FormatFraction(p, u, 9);
    p = FormatUint(p, u % 60);
    u /= 60;
    if (u > 0) {
      *--p = 'm';
      p = FormatUint(p, u % 60);
      u /= 60;
      if (u > 0) {
        *--p = 'h';
        p = FormatUint(p, u);
      }
    }
  }
  if (n < 0) *--p = '-';
  buf.append(p, end);
}

void AppendInt(std::string& buf, std::int64_t v) {
  char text[24];
  auto [end, ec] = std::to_chars(text, text + sizeof text, v);
  buf.append(text, end);
}

void AppendList(std::string& buf, std::span<const std::string_view> items) {
  // Built apart from buf because quoting is decided for the list as a whole: one item a gives [a]
  // bare, while a and b give "[a b]" in quotes for the space.
  thread_local std::string list;
  list.clear();
  list += '[';
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) list += ' ';
    list += items[i];
  }
  list += ']';
  AppendText(buf, list);
  if (list.capacity() > kLineKeep) std::string().swap(list);
}

// Prints a path like a list of its parts without splitting it: a/b becomes "[a b]".
void AppendSegments(std::string& buf, std::string_view path) {
  thread_local std::string list;
  list.assign(1, '[');
  list += path;
  for (std::size_t i = 1; i < list.size(); ++i)
    if (list[i] == '/') list[i] = ' ';
  list += ']';
  AppendText(buf, list);
  if (list.capacity() > kLineKeep) std::string().swap(list);
}

void AppendValue(std::string& buf, const Attr& a) {
  switch (a.kind) {
    case Attr::Kind::String:
      AppendText(buf, a.text);
      break;
    case Attr::Kind::Int:
      AppendInt(buf, a.number);
      break;
    case Attr::Kind::Duration:
      AppendDuration(buf, a.duration);
      break;
    case Attr::Kind::Error:
      if (a.error == nullptr || !*a.error) {
        buf += "<nil>";
      } else {
        AppendText(buf, a.error->message());
      }
      break;
    case Attr::Kind::List:
      AppendList(buf, a.list);
      break;
    case Attr::Kind::Segments:
      AppendSegments(buf, a.text);
      break;
  }
}

// Levels between the named ones read as the next lower name plus the
// distance, as in "INFO+2".
void AppendLevel(std::string& buf, Level level) {
  const int l = static_cast<int>(level);
  const char* name;
  int base;
  if (l < static_cast<int>(Level::Info)) {
    name = "DEBUG", base = static_cast<int>(Level::Debug);
  } else if (l < static_cast<int>(Level::Warn)) {
    name = "INFO", base = static_cast<int>(Level::Info);
  } else if (l < static_cast<int>(Level::Error)) {
    name = "WARN", base = static_cast<int>(Level::Warn);
  } else {
    name = "ERROR", base = static_cast<int>(Level::Error);
  }
  buf += name;
  if (l != base) {
    // Below Debug the distance is negative and AppendInt writes the minus sign itself.
    if (l > base) buf += '+';
    AppendInt(buf, l - base);
  }
}

// The time text changes once a second; each thread keeps its last one so
// that most lines skip the time zone conversion.
void AppendTime(std::string& buf) {
  constexpr std::size_t kLen = sizeof "YYYY/MM/DD HH:MM:SS" - 1;
  thread_local std::time_t cached_second = -1;
  thread_local char cached_text[80];  // room for any int the fields hold
  const std::time_t now = std::time(nullptr);
  if (now != cached_second) {
    std::tm t{};
    localtime_r(&now, &t);
    std::snprintf(cached_text, sizeof cached_text, "%04d/%02d/%02d %02d:%02d:%02d",
                  t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    cached_second = now;
  }
  buf.append(cached_text, kLen);
}

void Emit(const std::string& line) {
  // Without a writer installed, this check spares every line the lock.
  if (output.load(std::memory_order_acquire) != nullptr) {
    std::lock_guard lock(output_mu);
    // Read again under the lock, since SetOutput may have removed the writer in between; the line
    // then goes to standard error.
    if (base::Writer* w = output.load(std::memory_order_relaxed)) {
      w->write(line);
      return;
    }
  }
  WriteLine(STDERR_FILENO, line);
}

// Each call on a thread returns the same string, emptied but with its capacity kept, so a line
// must be emitted before the next one is begun.
std::string& LineBuffer() {
  thread_local std::string line = [] {
    std::string s;
    s.reserve(kLineReserve);
    return s;
  }();
  line.clear();
  return line;
}

void ReleaseIfHuge(std::string& line) {
  if (line.capacity() > kLineKeep) {
    // Swapping with an empty string gives the memory back, which clear() would not do.
    std::string().swap(line);
    line.reserve(kLineReserve);
  }
}

}  // namespace

// Leaves kind alone, so Attr's default must be Kind::String.
Attr String(std::string_view key, std::string_view value) {
  Attr a;
  a.key = key;
  a.text = value;
  return a;
}

Attr Int(std::string_view key, std::int64_t value) {
  Attr a;
  a.key = key;
  a.kind = Attr::Kind::Int;
  a.number = value;
  return a;
}

Attr Duration(std::string_view key, std::chrono::nanoseconds value) {
  Attr a;
  a.key = key;
  a.kind = Attr::Kind::Duration;
  a.duration = value;
  return a;
}

// Keeps only the address, so err must live until Log returns. A temporary made in the Log call
// itself does.
Attr Err(std::string_view key, const base::Error& err) {
  Attr a;
  a.key = key;
  a.kind = Attr::Kind::Error;
  a.error = &err;
  return a;
}

Attr List(std::string_view key, std::span<const std::string_view> items) {
  Attr a;
  a.key = key;
  a.kind = Attr::Kind::List;
  a.list = items;
  return a;
}

Attr Segments(std::string_view key, std::string_view path) {
  Attr a;
  a.key = key;
  a.kind = Attr::Kind::Segments;
  a.text = path;
  return a;
}

void SetLevel(Level level) {
  // Relaxed order is enough because no other data is published through the threshold; other
  // threads may act on the old level for a moment.
  threshold.store(static_cast<int>(level), std::memory_order_relaxed);
}

bool Enabled(Level level) {
  return static_cast<int>(level) >= threshold.load(std::memory_order_relaxed);
}

void Log(Level level, std::string_view msg, std::initializer_list<Attr> attrs) {
  if (!Enabled(level)) return;
  std::string& line = LineBuffer();
  AppendTime(line);
  line += ' ';
  AppendLevel(line, level);
  line += ' ';
  // The message goes in as it is, without quoting; keys and text values pass through AppendText.
  line += msg;
  for (const Attr& a : attrs) {
    line += ' ';
    AppendText(line, a.key);
    line += '=';
    AppendValue(line, a);
  }
  line += '\n';
  Emit(line);
  ReleaseIfHuge(line);
}

// Ignores the threshold and shows no level. A line feed is added only when the text does not
// already end in one.
void Diagnostic(std::string_view text) {
  std::string& line = LineBuffer();
  AppendTime(line);
  line += ' ';
  line += text;
  if (text.empty() || text.back() != '\n') line += '\n';
  Emit(line);
  ReleaseIfHuge(line);
}

void SetOutput(base::Writer* w) {
  // Emit holds this lock while it writes, so once SetOutput returns no thread is still using the
  // previous writer. A null w sends lines to standard error again.
  std::lock_guard lock(output_mu);
  output.store(w, std::memory_order_release);
}

}  // namespace logging
