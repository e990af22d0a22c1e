#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/http/header.h"
#include "platform/http/response_writer.h"

namespace http {

// An in-memory response writer for tests. It commits the way the server does:
// on write_header, on the first write or on flush; the header map is copied
// at that moment, and a missing Content-Type is sniffed from the first body
// bytes.
class ResponseRecorder final : public ResponseWriter {
 public:
  Header& header() override { return header_; }
  void write_header(int status) override;
  base::Error write(std::string_view data) override;
  base::Error write_static(std::string_view data) override;
  base::Error flush() override;

  // After `bytes` body bytes, every write and flush fails with `err`.
  void fail_after(std::size_t bytes, base::Error err);

  int status() const { return status_ ? status_ : 200; }
  bool committed() const { return status_ != 0; }
  const Header& result_header() const { return committed() ? committed_ : header_; }
  const std::string& body() const { return body_; }
  int flushes() const { return flushes_; }
  int static_writes() const { return static_writes_; }

 private:
  void commit(int status);
  Header header_;
  Header committed_;
  int status_ = 0;
  bool sniffed_ = false;
  std::string body_;
  int flushes_ = 0;
  int static_writes_ = 0;
  std::size_t fail_after_ = static_cast<std::size_t>(-1);
  base::Error fail_;
};

}  // namespace http
