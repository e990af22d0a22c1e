#pragma once

#include <string>

#include "platform/http/header.h"
#include "platform/http/wire/request_parser.h"

namespace fuzz {

// The head of a parsed request written out again in the plain form: the
// request line, one "name: value" line per field in order, a blank line.
inline std::string WriteRequestHead(const http::RequestParser& p, const http::Header& h) {
  std::string out;
  out.append(p.method()).append(" ").append(p.target());
  out.append(p.version() >= 11 ? " HTTP/1.1\r\n" : " HTTP/1.0\r\n");
  for (const auto& f : h) out.append(f.name).append(": ").append(f.value).append("\r\n");
  out.append("\r\n");
  return out;
}

}  // namespace fuzz
