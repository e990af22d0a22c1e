#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fuzz/check.h"

namespace fuzz {

// One HTTP/1.x answer read off the wire the way a client reads it (RFC 9112
// sections 4 to 7). It shares no code with the server's serializer, so that
// the two cannot share a mistake.
struct Answer {
  enum class Framing { None, Length, Chunked, UntilClose };

  int version = 0;  // 10 or 11
  int status = 0;
  std::vector<std::pair<std::string_view, std::string_view>> fields;
  Framing framing = Framing::None;
  bool cut_short = false;  // the wire ended before the promised length
  std::string body;        // without the chunk framing

  // The values of the fields named `name`, in order.
  std::vector<std::string_view> values(std::string_view name) const {
    std::vector<std::string_view> out;
    for (const auto& [n, v] : fields)
      if (SameName(n, name)) out.push_back(v);
    return out;
  }

  static bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      char x = a[i], y = b[i];
      if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
      if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
      if (x != y) return false;
    }
    return true;
  }
};

namespace detail {

inline bool IsTchar(char c) {
  if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// The next line, up to its CRLF, which it takes from `in`. A line holds no
// other CR, LF or NUL: those are what a field injected into the head needs.
inline std::string_view TakeLine(std::string_view& in) {
  const std::size_t end = in.find("\r\n");
  FUZZ_CHECK(end != std::string_view::npos);
  std::string_view line = in.substr(0, end);
  FUZZ_CHECK(line.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos);
  in.remove_prefix(end + 2);
  return line;
}

inline bool AllDigits(std::string_view s, int base) {
  if (s.empty()) return false;
  for (char c : s) {
    const bool dec = c >= '0' && c <= '9';
    const bool hex = (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!dec && !(base == 16 && hex)) return false;
  }
  return true;
}

inline std::uint64_t Number(std::string_view s, int base) {
  std::uint64_t n = 0;
  for (char c : s) {
    const int d = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
    FUZZ_CHECK(n <=
               (UINT64_MAX - static_cast<std::uint64_t>(d)) / static_cast<std::uint64_t>(base));
    n = n * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(d);
  }
  return n;
}

}  // namespace detail

// Reads `wire`, which must hold exactly one answer to a request (a HEAD
// request when `head`): nothing may follow the end its framing gives, or the
// next answer on the connection would start inside it. A fault fails a
// FUZZ_CHECK.
inline Answer ReadAnswer(std::string_view wire, bool head) {
  using detail::TakeLine;
  Answer a;
  std::string_view in = wire;

  std::string_view line = TakeLine(in);
  FUZZ_CHECK(line.starts_with("HTTP/1.1 ") || line.starts_with("HTTP/1.0 "));
  a.version = line[7] == '1' ? 11 : 10;
  FUZZ_CHECK(line.size() >= 12 && detail::AllDigits(line.substr(9, 3), 10));
  FUZZ_CHECK(line.size() == 12 || line[12] == ' ');
  a.status = static_cast<int>(detail::Number(line.substr(9, 3), 10));
  // A 1xx answer is interim: the client goes on waiting for the final one.
  FUZZ_CHECK(a.status >= 200);

  while (true) {
    line = TakeLine(in);
    if (line.empty()) break;
    const std::size_t colon = line.find(':');
    FUZZ_CHECK(colon != std::string_view::npos && colon > 0);
    const std::string_view name = line.substr(0, colon);
    for (char c : name) FUZZ_CHECK(detail::IsTchar(c));
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
      value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    a.fields.emplace_back(name, value);
  }

  const auto lengths = a.values("Content-Length");
  const auto codings = a.values("Transfer-Encoding");
  // RFC 9112 section 6.2 and RFC 9110 section 8.6.
  FUZZ_CHECK(lengths.empty() || codings.empty());
  const bool no_body_status = a.status == 204 || a.status == 304;
  if (a.status == 204) FUZZ_CHECK(lengths.empty());
  if (no_body_status) FUZZ_CHECK(codings.empty());
  // Several lengths must agree, or the client cannot tell where the body ends.
  for (std::string_view v : lengths) {
    FUZZ_CHECK(detail::AllDigits(v, 10));
    FUZZ_CHECK(detail::Number(v, 10) == detail::Number(lengths[0], 10));
  }

  if (head || no_body_status) {
    a.framing = Answer::Framing::None;
  } else if (!codings.empty()) {
    FUZZ_CHECK(a.version == 11);
    FUZZ_CHECK(codings.size() == 1 && Answer::SameName(codings[0], "chunked"));
    a.framing = Answer::Framing::Chunked;
    while (true) {
      const std::string_view size = TakeLine(in);
      FUZZ_CHECK(detail::AllDigits(size, 16));
      const std::uint64_t n = detail::Number(size, 16);
      if (n == 0) break;
      FUZZ_CHECK(n <= in.size());
      a.body.append(in.substr(0, n));
      in.remove_prefix(n);
      FUZZ_CHECK(TakeLine(in).empty());
    }
    // No trailer fields: the last chunk is followed by the blank line.
    FUZZ_CHECK(TakeLine(in).empty());
  } else if (!lengths.empty()) {
    a.framing = Answer::Framing::Length;
    const std::uint64_t n = detail::Number(lengths[0], 10);
    a.cut_short = n > in.size();
    const std::size_t take = a.cut_short ? in.size() : static_cast<std::size_t>(n);
    a.body.assign(in.substr(0, take));
    in.remove_prefix(take);
  } else {
    a.framing = Answer::Framing::UntilClose;
    a.body.assign(in);
    in = {};
  }
  FUZZ_CHECK(in.empty());
  return a;
}

}  // namespace fuzz
