#pragma once

#include <cstddef>
#include <string_view>

#include "platform/http/header.h"
#include "platform/http/response_writer.h"

namespace http {

// A response writer for benchmarks: counts the body and keeps nothing, so
// that what is measured is the handler, not the copying of its answer.
class CountingWriter final : public ResponseWriter {
 public:
  Header& header() override { return header_; }
  void write_header(int status) override {
    if (!status_) status_ = status;
  }
  base::Error write(std::string_view data) override {
    bytes_ += data.size();
    return {};
  }
  base::Error flush() override { return {}; }
  void reset() {
    header_.clear();
    status_ = 0;
    bytes_ = 0;
  }
  std::size_t bytes() const { return bytes_; }

 private:
  Header header_;
  int status_ = 0;
  std::size_t bytes_ = 0;
};

}  // namespace http
