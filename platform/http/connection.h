#pragma once

// The server's connection loop. Internal to the server sources: this header
// brings in Asio.

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <string_view>

#include "platform/http/handler.h"
#include "platform/http/head_budget.h"
#include "platform/http/read_buffer.h"
#include "platform/http/request_parser.h"
#include "platform/http/server_response.h"
#include "platform/http/socket.h"
#include "platform/http/worker.h"

namespace http::detail {

// The settings every connection reads; fixed while the server runs.
struct Config {
  Handler handler;
  Clock::duration read_timeout{};
  Clock::duration write_timeout{};
  Clock::duration idle_timeout{};
  std::size_t max_header_bytes = 1 << 20;
  HeadBudget* head_budget = &HeadBudget::Process();
  std::function<void(std::string_view)> diagnostics;
};

// One client connection: a coroutine that reads requests, runs the handler
// for each and writes the answers, until the connection closes.
class Connection final : public std::enable_shared_from_this<Connection>,
                         private Body,
                         private ServerResponse::Transport,
                         private Socket::ReadRoom {
 public:
  Connection(boost::asio::ip::tcp::socket socket, Worker& worker, const Config& config);
  ~Connection();

  boost::asio::awaitable<void> run();
  // The server stops: closes at once if waiting for a request with none
  // arriving; otherwise after the answer being made.
  void stop();

 private:
  enum class Read { Ok, Closed, Refused };
  // An unread body up to this size is read and dropped after the answer so
  // the connection can be kept; a larger one closes the connection.
  static constexpr std::size_t kMaxSkippedBody = 256 * 1024;
  // The storage of an exchange whose head was larger than this is freed, not
  // kept for the next exchange, which would hold its large fields' memory.
  static constexpr std::size_t kMaxKeptHead = 16 * 1024;

  // Phases of one exchange, in the order they happen.
  boost::asio::awaitable<bool> wait_for_request(Clock::time_point give_up);
  boost::asio::awaitable<Read> read_header();
  bool handle();  // false when the handler threw
  boost::asio::awaitable<bool> write_answer();
  boost::asio::awaitable<bool> skip_body();
  boost::asio::awaitable<void> refuse(Refusal r);
  boost::asio::awaitable<void> linger();

  boost::asio::awaitable<std::ptrdiff_t> read_more();
  // Socket::ReadRoom: the read buffer, taken from the worker when the
  // connection holds none.
  std::span<char> take() override;
  void give_back() override;
  void borrow_storage();
  void return_storage();

  // What a running handler calls (handler_side.cpp). Body: reads that
  // block the worker until bytes arrive.
  base::Error read(std::span<char> buf, std::size_t& n) override;
  // Transport
  base::Error send_now(OutputQueue& out) override;
  void hand_off(OutputQueue& out) override;
  base::Error take_back() override;
  bool must_close_for_body() override;
  // The request context's look at whether the client has gone.
  static bool probe(void* self);

  Socket socket_;
  Worker& worker_;
  ConnectionLink link_{this};
  const Config& config_;
  ReadBuffer in_;
  std::unique_ptr<ExchangeStorage> x_;  // borrowed from the worker while not null
  ServerResponse response_;
  Refusal refusal_;
  bool body_done_ = true;
  bool sent_continue_ = false;
  bool keep_storage_ = true;
  bool waiting_ = false;  // between requests, holding nothing
  bool drained_ = false;  // finished an answer after the server began to stop
  bool room_lent_ = false;  // take() acquired the read buffer
  Clock::time_point read_deadline_;
  Clock::time_point write_deadline_;
  Clock::time_point last_probe_{};
};

}  // namespace http::detail
