#include "platform/http/error.h"

namespace http {

void WriteError(ResponseWriter& w, std::string_view message, int code) {
  Header& h = w.header();
  h.del("Content-Length");
  h.set("Content-Type", "text/plain; charset=utf-8");
  h.set("X-Content-Type-Options", "nosniff");
  w.write_header(code);
  // One write: the message and its line feed belong together on the wire.
  char small[256];
  if (message.size() < sizeof small) {
    message.copy(small, message.size());
    small[message.size()] = '\n';
    w.write(std::string_view(small, message.size() + 1));
  } else {
    w.write(message);
    w.write("\n");
  }
}

}  // namespace http
