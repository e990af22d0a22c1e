#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/http/header.h"
#include "platform/http/output.h"
#include "platform/http/response.h"

namespace http {

// What a response needs to know of its request.
struct ExchangeInfo {
  bool head = false;           // HEAD: headers as for GET, no body
  bool http11 = true;          // HTTP/1.1 or later
  bool keep_alive = true;      // the request lets the connection stay open
  bool keep_alive_10 = false;  // an HTTP/1.0 request that asked for keep-alive
};

// The response half of one exchange on a connection, apart from the socket:
// status, headers, framing, sniffing, and the queue of bytes for the wire.
//
// Body bytes are staged in a 4096-byte buffer. A handler that returns before
// the buffer overflows and without flushing gets a Content-Length; otherwise
// the answer is chunked (HTTP/1.1) or ends when the connection closes
// (HTTP/1.0).
//
// What a handler flushes is handed to the connection rather than sent on the
// spot: a handler that returns at once sends it with the end of the answer,
// in one piece; one that keeps running has it sent within a few milliseconds.
class ServerResponse final : public ResponseWriter {
 public:
  static constexpr std::size_t kBufferSize = 4096;

  // The connection's side.
  class Transport {
   public:
    // Sends what the socket takes now, without blocking.
    virtual base::Error send_now(OutputQueue& out) = 0;
    // The handler flushed: `out` must reach the client soon even while the
    // handler goes on running. The response leaves it alone until take_back.
    virtual void hand_off(OutputQueue& out) = 0;
    // Before the response changes `out` again. Returns the error of a send
    // made meanwhile.
    virtual base::Error take_back() = 0;
    // Whether the connection has to close after this answer, asked as its
    // head is made: the server is stopping, or an unread request body is too
    // large to skip.
    virtual bool must_close() = 0;

   protected:
    ~Transport() = default;
  };

  void start(const ExchangeInfo& info, Transport* transport);

  Header& header() override { return header_; }
  void write_header(int status) override;
  base::Error write(std::string_view data) override;
  base::Error write_static(std::string_view data) override;
  base::Error flush() override;

  // After the handler returned: commits what is left and ends the framing.
  void finish();
  // After a handler that did not return: takes back what it flushed.
  void abandon() { take_back(); }

  // The whole answer to a request refused before any handler saw it: the
  // status and `text` in plain text, over HTTP/1.1 whatever the request's
  // version, and the connection closes after it; `retry_after`, when given,
  // is sent as the Retry-After field.
  void refuse(int status, std::string_view text, Transport* transport,
              std::string_view retry_after = {});

  bool committed() const { return committed_; }
  int status() const { return status_ ? status_ : 200; }
  // Whether the connection must close once this answer is out.
  bool closes() const { return close_ || static_cast<bool>(broken_); }
  OutputQueue& output() { return out_; }

 private:
  enum class Framing { Undecided, None, Length, Chunked, UntilClose };
  base::Error check_write(std::size_t n);
  void commit(bool final);
  void stage(std::string_view data);
  void emit(std::string_view data, bool is_static, bool after_head = false);
  void emit_staged();
  base::Error send_now();
  void take_back();

  ExchangeInfo info_;
  Transport* transport_ = nullptr;
  Header header_;
  int status_ = 0;
  bool committed_ = false;
  bool flushed_ = false;
  bool handed_off_ = false;  // out_ belongs to the transport until take_back
  bool close_ = false;
  bool plain_head_ = false;  // status 200, HTTP/1.1, kept alive, a length, our own Date
  Framing framing_ = Framing::Undecided;
  std::int64_t declared_ = -1;  // Content-Length the handler set, -1 if none
  std::int64_t written_ = 0;    // body bytes the handler wrote
  std::string staged_;
  std::string head_;  // scratch for the header block
  OutputQueue out_;
  base::Error broken_;
};

}  // namespace http
