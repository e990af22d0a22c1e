// Accept-Language detection always yields a supported code, and the
// language-prefix middleware's redirect of "/" always goes to that language.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/check.h"
#include "internal/components/translate/resource.h"
#include "platform/http/testing/response_recorder.h"
#include "platform/http/testing/test_request.h"

namespace translate {
// Forwards to the service's own detection, so that the detected code can be compared with the
// redirect the middleware builds from the same header.
class ServiceTestPeer {
 public:
  static std::string_view detectLanguage(const Service& s, std::string_view header) {
    return s.detectLanguage(header);
  }
};
}  // namespace translate

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const auto service = translate::New();
  // The wrapped handler does nothing, so the 302 and the Location checked below can come only from
  // the middleware.
  static const http::Handler middleware = service->Middleware([](auto&, const auto&) {});
  std::string_view header(reinterpret_cast<const char*>(data), size);
  std::string_view lang = translate::ServiceTestPeer::detectLanguage(*service, header);
  FUZZ_CHECK(lang == "de" || lang == "en");

  // Input with a line break still tests detection above, but is not sent as a header.
  if (header.find_first_of("\r\n") != std::string_view::npos) return 0;  // one field value
  http::TestRequest req("GET", "/", {{"Accept-Language", header}});
  http::ResponseRecorder w;
  middleware(w, req);
  FUZZ_CHECK(w.status() == 302);
  // A detected "de" must send "/" to "/de/".
  FUZZ_CHECK(w.result_header().get("Location") == "/" + std::string(lang) + "/");
  return 0;
}
