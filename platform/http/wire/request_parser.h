#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/http/header.h"

namespace http {

// Why a request is refused before any handler sees it: the status, and a text
// that follows the status in the answer's body (it may be empty).
struct Refusal {
  int status = 0;
  std::string_view text;
};

// Reads one HTTP/1.0 or HTTP/1.1 request from bytes: the request line, the
// header fields and the framing of the body, with the checks a server makes
// before a handler may see the request (the version, Host, Transfer-Encoding,
// Content-Length, Expect). It never touches a socket.
//
// Bytes that a call leaves unused belong to a later call: give them again,
// with whatever arrived after them. How the bytes are split never changes
// the result, only, for a malformed header, how soon it comes: a bad line in
// a first read is refused at once, one after a short first read once the
// header has ended (or reached its limit, which is then what is refused).
class RequestParser {
 public:
  RequestParser();
  ~RequestParser();
  RequestParser(RequestParser&&) noexcept;
  RequestParser& operator=(RequestParser&&) noexcept;

  // Starts a new request; its fields go into `header`, which is cleared. A
  // header (request line to blank line) longer than max_header_bytes is
  // refused with 431.
  void start(Header& header, std::size_t max_header_bytes);

  enum class Progress { NeedMore, Done, Refused };
  // Parses the request line and fields; `used` is how many bytes were taken.
  Progress parse_header(std::string_view in, std::size_t& used);
  // Why the request was refused, after Progress::Refused.
  const Refusal& refusal() const { return refusal_; }

  // What the header says; valid once parse_header is Done.
  std::string_view method() const { return method_; }
  std::string_view target() const { return target_; }
  int version() const { return version_; }  // 10 for HTTP/1.0, 11 for HTTP/1.1
  // The bytes of the header taken so far, request line and blank line included.
  std::size_t header_bytes() const { return header_bytes_; }
  bool keep_alive() const;
  bool chunked() const;
  std::optional<std::uint64_t> content_length() const;
  // The body bytes still to come, when the body has a length.
  std::optional<std::uint64_t> content_length_remaining() const;
  // The client waits for "100 Continue" before it sends the body.
  bool expect_continue() const { return expect_continue_; }
  // The whole request, body included, has been read.
  bool done() const;

  // Takes body bytes from `in` into `out`, as many as both hold; `used` counts
  // the bytes of `in` taken (chunk framing included), `copied` the body bytes
  // written to `out`. False when the body is malformed.
  bool read_body(std::string_view in, std::span<char> out, std::size_t& used, std::size_t& copied);
  // The same, dropping the body bytes.
  bool skip_body(std::string_view in, std::size_t& used);

 private:
  struct Impl;
  Progress refuse(int status, std::string_view text);
  void on_field(int field, std::string_view name, std::string_view value);
  Refusal check_header(bool has_body);
  std::size_t take(std::string_view body);
  bool put_body(std::string_view in, std::size_t& used);

  std::unique_ptr<Impl> impl_;  // Beast's parser, made anew for each request
  Header* header_ = nullptr;
  std::size_t max_header_bytes_ = 0;
  std::size_t header_bytes_ = 0;  // bytes of the header taken so far
  Refusal refusal_;
  std::string method_;
  std::string target_;
  int version_ = 11;
  bool expect_continue_ = false;
  bool in_trailer_ = false;
  int hosts_ = 0;
  bool content_length_seen_ = false;
  bool transfer_encoding_seen_ = false;
  int expect_field_ = -1;  // index of the first Expect field in the header

  // Where body bytes go while read_body runs; null while skip_body runs.
  char* sink_ = nullptr;
  std::size_t sink_cap_ = 0;
  std::size_t sink_len_ = 0;
};

}  // namespace http
