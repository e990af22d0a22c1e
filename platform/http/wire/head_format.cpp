/*
 * Appends status lines and header fields to a caller's string in call order, and keeps the date
 * text in a per-thread buffer that is rewritten when the second changes.
 */
#include "platform/http/wire/head_format.h"

#include <ctime>

#include "platform/http/status.h"

namespace http::wire {

std::string_view Date() {
  thread_local std::time_t cached = -1;
  thread_local char buf[32];
  thread_local std::size_t len = 0;
  timespec ts;
  clock_gettime(CLOCK_REALTIME_COARSE, &ts);
  if (ts.tv_sec != cached) {
    cached = ts.tv_sec;
    std::tm tm;
    gmtime_r(&cached, &tm);
    len = std::strftime(buf, sizeof buf, "%a, %d %b %Y %H:%M:%S GMT", &tm);
  }
  // The view holds its text until a call on this thread formats another second; copy it to keep it
  // longer.
  return std::string_view(buf, len);
}

void AppendField(std::string& out, std::string_view name, std::string_view value) {
  out.append(name);
  out.append(": ");
  // Taken after ": ", so the loop below touches only the value.
  std::size_t start = out.size();
  out.append(value);
  for (std::size_t i = start; i < out.size(); ++i)
    if (out[i] == '\r' || out[i] == '\n' || out[i] == '\0') out[i] = ' ';
  out.append("\r\n");
}

void AppendStatusLine(std::string& out, int code, bool http11) {
  // For 404 the digits are 404 / 100 % 10 = 4, 40 % 10 = 0 and 404 % 10 = 4.
  char num[4] = {static_cast<char>('0' + code / 100 % 10), static_cast<char>('0' + code / 10 % 10),
                 static_cast<char>('0' + code % 10), ' '};
  out.append(http11 ? "HTTP/1.1 " : "HTTP/1.0 ");
  out.append(num, 4);
  std::string_view text = StatusText(code);
  out.append(text.empty() ? std::string_view("status code") : text);
  out.append("\r\n");
}

}  // namespace http::wire
