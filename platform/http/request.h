#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/base/error.h"
#include "platform/context/context.h"
#include "platform/http/header.h"
#include "platform/http/url.h"

namespace http {

// The body of a request, read on demand.
class Body {
 public:
  // Reads up to buf.size() bytes into buf; n is 0 at the end of the body.
  virtual base::Error read(std::span<char> buf, std::size_t& n) = 0;

 protected:
  ~Body() = default;
};

// One request. It is a small view over storage that its connection owns and
// reuses; copies are cheap and share the URL record, the header and the body.
class Request {
 public:
  std::string_view method;
  std::string_view target;  // the request target as received
  int proto_major = 1;
  int proto_minor = 1;
  URL* url = nullptr;
  const Header* header = nullptr;
  Body* body = nullptr;
  std::int64_t content_length = 0;  // -1 when unknown (chunked)
  std::string_view remote_addr;

  const context::Context& context() const { return ctx_; }
  // A copy that differs only in its context.
  Request with_context(const context::Context& ctx) const {
    Request r = *this;
    r.ctx_ = ctx;
    return r;
  }
  void set_context(const context::Context& ctx) { ctx_ = ctx; }

  bool proto_at_least(int major, int minor) const {
    return proto_major > major || (proto_major == major && proto_minor >= minor);
  }

  // The value a multiplexer matched for a wildcard of its pattern, or "".
  std::string_view path_value(std::string_view name) const;
  // Sets a path value; both texts must outlive the request (a multiplexer
  // keeps names in its patterns and decodes values into the context's arena).
  // Returns false when there is no room left.
  bool set_path_value(std::string_view name, std::string_view value);

 private:
  struct PathValue {
    std::string_view name, value;
  };
  context::Context ctx_;
  std::array<PathValue, 4> values_{};
  std::size_t nvalues_ = 0;
};

inline std::string_view Request::path_value(std::string_view name) const {
  for (std::size_t i = 0; i < nvalues_; ++i)
    if (values_[i].name == name) return values_[i].value;
  return {};
}

inline bool Request::set_path_value(std::string_view name, std::string_view value) {
  for (std::size_t i = 0; i < nvalues_; ++i)
    if (values_[i].name == name) {
      values_[i].value = value;
      return true;
    }
  if (nvalues_ == values_.size()) return false;
  values_[nvalues_++] = {name, value};
  return true;
}

}  // namespace http
