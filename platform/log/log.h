#pragma once

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>

#include "platform/base/error.h"
#include "platform/base/writer.h"

// The process-wide structured logger. One text line per call on standard
// error: local date and time, the level name, the message, then " key=value"
// per attribute in call order. Each line is formatted in a reused buffer and
// written whole, in one write of its own or in its thread's batch (lines.h).
namespace logging {

enum class Level { Debug = -4, Info = 0, Warn = 4, Error = 8 };

// One attribute of a log line. Attributes refer to the caller's data, which
// must live until the logging call returns.
struct Attr {
  enum class Kind { String, Int, Duration, Error, List, Segments };
  std::string_view key;
  Kind kind = Kind::String;
  std::string_view text;
  std::int64_t number = 0;
  std::chrono::nanoseconds duration{};
  const base::Error* error = nullptr;
  std::span<const std::string_view> list;
};

Attr String(std::string_view key, std::string_view value);
Attr Int(std::string_view key, std::int64_t value);
Attr Duration(std::string_view key, std::chrono::nanoseconds value);
Attr Err(std::string_view key, const base::Error& err);
// A list of texts, written as [a b] and then quoted by the text rule.
Attr List(std::string_view key, std::span<const std::string_view> items);
// The pieces of `path` between its slashes, written as a List of them.
Attr Segments(std::string_view key, std::string_view path);

// Lines below the threshold are dropped. The threshold starts at Info.
void SetLevel(Level level);
bool Enabled(Level level);

void Log(Level level, std::string_view msg, std::initializer_list<Attr> attrs = {});
inline void Debug(std::string_view msg, std::initializer_list<Attr> attrs = {}) {
  Log(Level::Debug, msg, attrs);
}
inline void Info(std::string_view msg, std::initializer_list<Attr> attrs = {}) {
  Log(Level::Info, msg, attrs);
}
inline void Warn(std::string_view msg, std::initializer_list<Attr> attrs = {}) {
  Log(Level::Warn, msg, attrs);
}
inline void Error(std::string_view msg, std::initializer_list<Attr> attrs = {}) {
  Log(Level::Error, msg, attrs);
}

// A line of the HTTP layer's own: date and time, then the text, no level.
void Diagnostic(std::string_view text);

// Sends lines to `w` instead of standard error (null: back to standard
// error). For tests.
void SetOutput(base::Writer* w);

}  // namespace logging
