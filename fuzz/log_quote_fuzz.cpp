// The logger's quoting: a value written bare is the original bytes, and a
// quoted one, read back as Go's strconv.Unquote reads it, is the original
// bytes too; a line is always one line.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/check.h"
#include "platform/log/log.h"

namespace {

// Appends, so a line that arrives in several writes is still read whole; the text has to be
// cleared before each logged value.
struct Capture final : base::Writer {
  std::string text;
  base::Error write(std::string_view d) override {
    text.append(d);
    return {};
  }
};

// Gives 0 to 15, or -1 for a character that is no hex digit, which unquote takes as a malformed
// escape.
int hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Appends one to four bytes by the size of cp: 0xE9 is below 0x800 and becomes 0xC3 0xA9.
// Surrogates and values above 0x10FFFF are not checked here, so the caller must refuse them first.
void put_utf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | cp >> 6);
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | cp >> 12);
    out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | cp >> 18);
    out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// strconv.Unquote for a double-quoted text; nullopt where Go fails.
std::optional<std::string> unquote(std::string_view q) {
  if (q.size() < 2 || q.front() != '"' || q.back() != '"') return std::nullopt;
  q = q.substr(1, q.size() - 2);
  std::string out;
  for (std::size_t i = 0; i < q.size(); ++i) {
    char c = q[i];
    if (c == '"' || c == '\n') return std::nullopt;
    if (c != '\\') {
      out += c;
      continue;
    }
    // A backslash at the very end has nothing to escape.
    if (++i == q.size()) return std::nullopt;
    switch (q[i]) {
      case 'a':
        out += '\a';
        break;
      case 'b':
        out += '\b';
        break;
      case 'f':
        out += '\f';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      case 'v':
        out += '\v';
        break;
      case '\\':
        out += '\\';
        break;
      case '"':
        out += '"';
        break;
      case 'x':
      case 'u':
      case 'U': {
        const std::size_t n = q[i] == 'x' ? 2 : q[i] == 'u' ? 4 : 8;
        // The digits stand at i + 1 to i + n, so i + n must still be an index into q.
        if (i + n >= q.size()) return std::nullopt;
        std::uint32_t v = 0;
        for (std::size_t k = 1; k <= n; ++k) {
          int d = hex(q[i + k]);
          if (d < 0) return std::nullopt;
          v = v << 4 | static_cast<std::uint32_t>(d);
        }
        // Stops on the last digit; the loop's own increment then steps past it.
        i += n;
        if (n == 2) {
          out += static_cast<char>(v);
        } else {
          if (v > 0x10FFFF || (v >= 0xD800 && v < 0xE000)) return std::nullopt;
          put_utf8(out, v);
        }
        break;
      }
      default:
        return std::nullopt;
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Made once and kept for the whole run, since the logger goes on writing to it for every later
  // input.
  static Capture* out = [] {
    auto* c = new Capture;
    logging::SetOutput(c);
    return c;
  }();
  std::string_view value(reinterpret_cast<const char*>(data), size);
  out->text.clear();
  logging::Info("m", {logging::String("k", value)});
  std::string_view line = out->text;
  FUZZ_CHECK(!line.empty() && line.back() == '\n');
  line.remove_suffix(1);
  FUZZ_CHECK(line.find('\n') == std::string_view::npos);
  const std::string_view lead = " INFO m k=";
  // The value comes after this text, so the first match is the logger's own even when the value
  // holds the same words.
  std::size_t at = line.find(lead);
  FUZZ_CHECK(at != std::string_view::npos);
  std::string_view written = line.substr(at + lead.size());
  // A value that itself starts with a quote lands here too if written bare: "a" with its quotes
  // would read back as a alone and fail the comparison.
  if (!written.empty() && written.front() == '"') {
    std::optional<std::string> back = unquote(written);
    FUZZ_CHECK(back.has_value());
    FUZZ_CHECK(*back == value);
  } else {
    FUZZ_CHECK(written == value);
    // An empty value must be written as a pair of quotes, or nothing would follow the equals sign.
    FUZZ_CHECK(!value.empty());
  }
  return 0;
}
