// Placeholder until the full sniffing table lands: HTML and plain text only.
#include "platform/http/sniff.h"

namespace http {
std::string_view DetectContentType(std::string_view data) {
  std::size_t i = 0;
  while (i < data.size() && (data[i] == ' ' || data[i] == '\t' || data[i] == '\n' ||
                             data[i] == '\r' || data[i] == '\f'))
    ++i;
  if (data.substr(i, 1) == "<") return "text/html; charset=utf-8";
  return "text/plain; charset=utf-8";
}
}  // namespace http
