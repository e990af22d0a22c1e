#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/ascii.h"

namespace http {

// `s` without the spaces and tabs around it (a field value's optional white space).
std::string_view TrimOWS(std::string_view s);

// Whether the comma-separated list `list` holds `token` (without regard to case).
bool HasToken(std::string_view list, std::string_view token);

// An ordered list of header fields. Names compare without regard to case; a
// name may occur several times. clear() keeps the storage, so a header that is
// reused from one request to the next stops allocating once it has warmed up.
class Header {
 public:
  struct Field {
    std::string name;
    std::string value;
  };

  // The first value of `name`, or the empty string.
  std::string_view get(std::string_view name) const;
  bool has(std::string_view name) const;
  // Replaces every value of `name` by one.
  void set(std::string_view name, std::string_view value);
  void add(std::string_view name, std::string_view value);
  void del(std::string_view name);
  void clear() { n_ = 0; }

  // Calls f(value) for each value of `name`, in order.
  template <class F>
  void each(std::string_view name, F&& f) const {
    for (std::size_t i = 0; i < n_; ++i)
      if (base::ascii::EqualFold(fields_[i].name, name)) f(std::string_view(fields_[i].value));
  }

  std::size_t size() const { return n_; }
  bool empty() const { return n_ == 0; }
  const Field* begin() const { return fields_.data(); }
  const Field* end() const { return fields_.data() + n_; }

 private:
  std::vector<Field> fields_;  // the first n_ are in use
  std::size_t n_ = 0;
};

}  // namespace http
