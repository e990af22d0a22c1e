#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "platform/log/log.h"

namespace logging::testing {

// The logger's lines while this object lives; standard error again after.
// Each write of the logger is one line, kept as written (kWhole) or without
// its date, time and final line feed (kBare).
class CapturedLines final : public base::Writer {
 public:
  enum class Form { kWhole, kBare };

  explicit CapturedLines(Form form = Form::kWhole) : form_(form) { SetOutput(this); }
  ~CapturedLines() { SetOutput(nullptr); }
  CapturedLines(const CapturedLines&) = delete;
  CapturedLines& operator=(const CapturedLines&) = delete;

  base::Error write(std::string_view line) override {
    if (form_ == Form::kBare) {
      constexpr std::size_t kStamp = sizeof "2006/01/02 15:04:05 " - 1;
      if (line.size() >= kStamp) line.remove_prefix(kStamp);
      if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
    }
    lines.emplace_back(line);
    return {};
  }

  // How many lines hold `part`.
  std::size_t count(std::string_view part) const {
    return std::count_if(lines.begin(), lines.end(),
                         [&](const std::string& l) { return l.find(part) != std::string::npos; });
  }

  std::vector<std::string> lines;

 private:
  Form form_;
};

}  // namespace logging::testing
