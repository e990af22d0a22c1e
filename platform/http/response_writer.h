#pragma once

#include <string_view>

#include "platform/base/error.h"
#include "platform/base/writer.h"
#include "platform/fs/tree.h"
#include "platform/http/header.h"

namespace http {

// Where a handler writes its answer.
//
// The header map may change until the status is committed: by write_header,
// or by the first body bytes that leave the writer's buffer, or by flush().
// A handler that sets no status answers 200. When no Content-Type is set and
// the body is not empty, it is sniffed from the body's first bytes.
class ResponseWriter : public base::Writer {
 public:
  virtual Header& header() = 0;
  // Sets the status once; later calls are ignored. An interim status (1xx)
  // is not sent and sets nothing.
  virtual void write_header(int status) = 0;
  // Appends body bytes (status 200 when none was set).
  base::Error write(std::string_view data) override = 0;
  // Like write, for bytes that stay valid and unchanged until the response
  // is finished (compiled-in data); the server sends them without copying.
  virtual base::Error write_static(std::string_view data) { return write(data); }
  // Like write_static, for `length` bytes of a compiled-in file from
  // `offset`: the server sends them from the file's sealed copy, when it has
  // one, with sendfile(2).
  virtual base::Error write_file(const fs::Node& file, std::size_t offset, std::size_t length) {
    return write_static(file.data.substr(offset, length));
  }
  // Commits the headers and hands what is buffered to the connection before
  // it returns.
  base::Error flush() override = 0;

 protected:
  ~ResponseWriter() = default;
};

}  // namespace http
