/*
 * Builds a request whose pointers refer to members of the same object, then parses the target and
 * attaches a context.
 */
#include "platform/http/testing/test_request.h"

#include <cstdio>
#include <cstdlib>

namespace http {

TestRequest::TestRequest(std::string_view method, std::string_view target, Fields fields)
    : method_(method), target_(target) {
  for (const auto& [name, value] : fields) header_.add(name, value);
  request_.method = method_;
  request_.target = target_;
  request_.url = &url_;
  request_.header = &header_;
  renew();
}

void TestRequest::renew() {
  if (!ParseRequestTarget(target_, url_)) {
    std::fprintf(stderr, "TestRequest: the target \"%s\" does not parse\n", target_.c_str());
    std::abort();
  }
  // emplace destroys the old root, so the request must get the new context right after.
  root_.emplace();
  request_.set_context(root_->context());
}

}  // namespace http
