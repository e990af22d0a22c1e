// The redirect's normalisation: the Location field never holds CR, LF or NUL
// but its own line end; a local target stays local: it starts with "/" and never with "//" or "/\",
// which a browser reads as another host.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/check.h"
#include "platform/http/redirect.h"
#include "platform/http/testing/response_recorder.h"
#include "platform/http/testing/test_request.h"
#include "platform/http/wire/head_format.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view target(reinterpret_cast<const char*>(data), size);
  http::TestRequest req("GET", "/from");
  http::ResponseRecorder w;
  http::Redirect(w, req, target, 302);
  FUZZ_CHECK(w.status() == 302);
  // The field as the server writes it: one line, whatever the target held.
  std::string_view loc = w.result_header().get("Location");
  std::string field;
  http::wire::AppendField(field, "Location", loc);
  FUZZ_CHECK(field.find_first_of(std::string_view("\r\n\0", 3)) == field.size() - 2);
  // A local target: a path from the root, not a network-path reference.
  if (target.starts_with('/') && !target.starts_with("//") && !target.starts_with("/\\")) {
    FUZZ_CHECK(!loc.empty() && loc[0] == '/');
    FUZZ_CHECK(loc.size() < 2 || (loc[1] != '/' && loc[1] != '\\'));
  }
  return 0;
}
