#pragma once

#include "internal/components/page/source.h"
#include "platform/http/request.h"
#include "platform/http/response_writer.h"
#include "web/layouts/render.h"

namespace page {

// Shows a page as the answer to a request, in the form the request asks for
// (layouts::Render): what the page handlers hand their source.
class Answer final : public Show {
 public:
  Answer(http::ResponseWriter& w, const http::Request& r) : w_(w), r_(r) {}
  void operator()(const layouts::View& page) const override {
    layouts::Render(r_.context(), w_, r_, page);
  }

 private:
  http::ResponseWriter& w_;
  const http::Request& r_;
};

}  // namespace page
