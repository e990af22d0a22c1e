#pragma once

// The server's connection loop. Internal to the server sources: this header
// brings in Asio and Beast.

#include <boost/asio/awaitable.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/http/basic_parser.hpp>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <memory_resource>
#include <optional>
#include <string>
#include <vector>

#include "platform/context/context.h"
#include "platform/http/handler.h"
#include "platform/http/header.h"
#include "platform/http/server_response.h"
#include "platform/http/url.h"

namespace http::detail {

using Clock = std::chrono::steady_clock;

// The settings every connection reads; fixed while the server runs.
struct Config {
  Handler handler;
  Clock::duration read_timeout{};
  Clock::duration write_timeout{};
  Clock::duration idle_timeout{};
  std::size_t max_header_bytes = 1 << 20;
  std::function<void(std::string_view)> diagnostics;
};

// What one exchange reads and writes into. A connection borrows it from its
// worker for each exchange, so that idle connections hold none of it.
struct ExchangeStorage {
  Header request_header;
  URL url;
  ServerResponse::Storage response;
};

// One event loop and the buffers its connections share while idle.
struct Worker {
  static constexpr std::size_t kReadBuffer = 4096;
  // Idle buffers kept for the next busy connection; the rest are freed.
  static constexpr std::size_t kPooledBuffers = 32;
  // Declared first so it outlives the event loop, whose pending connections
  // hand their buffers back when they are destroyed.
  std::vector<std::unique_ptr<char[]>> free_buffers;
  std::vector<ExchangeStorage> free_storage;
  // The arena of the request being handled; reset when its handler returns.
  std::byte arena_initial[2048];
  std::pmr::monotonic_buffer_resource arena{arena_initial, sizeof arena_initial,
                                            std::pmr::new_delete_resource()};
  boost::asio::io_context ioc{1};
};

class Connection;

// Reads one request with Beast's parser, collecting what the server checks
// before a handler may see the request.
class RequestParser final : public boost::beast::http::basic_parser<true> {
 public:
  explicit RequestParser(Connection& c) : conn_(c) {}

  int reject_status = 0;  // set when the request must be refused
  std::string_view reject_text;

  // Where body bytes go while a reader asks for them.
  char* sink = nullptr;
  std::size_t sink_cap = 0;
  std::size_t sink_len = 0;
  bool discard = false;

  bool expect_continue = false;

 private:
  using error_code = boost::beast::error_code;
  using string_view = boost::beast::string_view;
  void on_request_impl(boost::beast::http::verb, string_view method, string_view target,
                       int version, error_code& ec) override;
  void on_response_impl(int, string_view, int, error_code&) override {}
  void on_field_impl(boost::beast::http::field f, string_view name, string_view value,
                     error_code& ec) override;
  void on_header_impl(error_code& ec) override;
  void on_body_init_impl(const boost::optional<std::uint64_t>&, error_code&) override {}
  std::size_t on_body_impl(string_view body, error_code& ec) override;
  void on_chunk_header_impl(std::uint64_t, string_view, error_code&) override {}
  std::size_t on_chunk_body_impl(std::uint64_t, string_view body, error_code& ec) override;
  void on_finish_impl(error_code&) override {}
  std::size_t take(string_view body);
  void reject(int status, std::string_view text, error_code& ec);

  Connection& conn_;
  bool in_trailer_ = false;
  int hosts_ = 0;
  bool content_length_ = false;
  std::string transfer_encoding_;
  std::string_view expect_;
  bool expect_seen_ = false;
};

// One client connection: a coroutine that reads requests, runs the handler
// for each and writes the answers, until the connection closes.
class Connection final : public std::enable_shared_from_this<Connection>,
                         private Body,
                         private ServerResponse::Transport {
 public:
  Connection(boost::asio::ip::tcp::socket socket, Worker& worker, const Config& config);
  ~Connection();

  boost::asio::awaitable<void> run();

 private:
  friend class RequestParser;
  enum class Read { Ok, Closed, Reject };

  // Phases of one exchange, in the order they happen.
  boost::asio::awaitable<bool> wait_for_request(Clock::time_point give_up);
  boost::asio::awaitable<Read> read_header();
  bool handle();  // false when the handler threw
  bool names_other_version() const;
  boost::asio::awaitable<bool> write_answer();
  boost::asio::awaitable<bool> skip_body();
  boost::asio::awaitable<void> refuse(int status, std::string_view text);
  boost::asio::awaitable<void> linger();
  void end_exchange();

  // The read buffer.
  void acquire_buffer();
  void release_buffer();
  void borrow_storage();
  void return_storage();
  bool make_room();
  boost::asio::awaitable<std::ptrdiff_t> read_some();

  // Deadlines: one timer per connection, moved lazily.
  void set_deadline(Clock::time_point t);
  void arm(Clock::time_point t);

  // Body: reads by the handler, which block the worker until bytes arrive.
  base::Error read(std::span<char> buf, std::size_t& n) override;
  bool wait_readable_blocking();
  // Transport
  base::Error send_now(OutputQueue& out) override;
  bool must_close_for_body() override;
  bool send_blocking(std::string_view bytes);

  static bool probe(void* self);

  boost::asio::ip::tcp::socket socket_;
  boost::asio::steady_timer timer_;
  Worker& worker_;
  const Config& config_;
  int fd_;
  std::string remote_;

  Clock::time_point deadline_ = Clock::time_point::max();
  Clock::time_point armed_for_ = Clock::time_point::max();
  std::uint64_t timer_gen_ = 0;
  bool finished_ = false;
  bool borrowed_ = false;  // the exchange storage is the worker's

  char* buf_ = nullptr;
  std::unique_ptr<char[]> big_buf_;  // a buffer grown past the pooled size
  std::size_t cap_ = 0;
  std::size_t begin_ = 0;  // first unparsed byte
  std::size_t end_ = 0;    // end of the bytes read

  std::optional<RequestParser> parser_;
  std::string method_;
  std::string target_;
  int version_ = 11;
  Header header_;
  URL url_;
  bool body_done_ = true;
  bool sent_continue_ = false;
  Clock::time_point read_deadline_;
  Clock::time_point write_deadline_;
  Clock::time_point last_probe_{};

  ServerResponse response_;
};

}  // namespace http::detail
