#pragma once

#include <string_view>

#include "platform/base/error.h"

namespace base {

// A sink of bytes.
class Writer {
 public:
  virtual Error write(std::string_view data) = 0;
  // Pushes what was written so far on to its destination, when the writer can
  // (an HTTP response sends it to the client); a no-op otherwise.
  virtual Error flush() { return {}; }

 protected:
  ~Writer() = default;
};

}  // namespace base
