#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/context/context.h"
#include "platform/http/header.h"
#include "platform/http/request.h"
#include "platform/http/url.h"

namespace http {

// A request as a connection hands it to the root handler, for tests and
// benchmarks; ResponseRecorder takes the answer. It owns what the request
// points at: the target parsed into the URL record, the header fields and a
// context root. A target that does not parse is a fault of the test and ends
// the process. HTTP/1.1 unless request() is changed.
class TestRequest {
 public:
  using Fields = std::initializer_list<std::pair<std::string_view, std::string_view>>;

  TestRequest(std::string_view method, std::string_view target, Fields fields = {});
  TestRequest(const TestRequest&) = delete;
  TestRequest& operator=(const TestRequest&) = delete;

  operator const Request&() const { return request_; }
  Request& request() { return request_; }
  URL& url() { return url_; }
  Header& header() { return header_; }
  context::Root& root() { return *root_; }

  // The request as new, like the next one on a kept-alive connection: the
  // target parsed again (a handler may have rewritten the path) and a fresh
  // context root.
  void renew();

 private:
  std::string method_, target_;
  URL url_;
  Header header_;
  std::optional<context::Root> root_;
  Request request_;
};

}  // namespace http
