#pragma once

// The server's connection loop. Internal to the server sources: this header
// brings in Asio.

#include <atomic>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <string_view>

#include "platform/http/handler.h"
#include "platform/http/server/head_budget.h"
#include "platform/http/server/read_buffer.h"
#include "platform/http/server/socket.h"
#include "platform/http/server/worker.h"
#include "platform/http/wire/request_parser.h"
#include "platform/http/wire/response_serializer.h"

namespace http::detail {

// What every connection reads: settings fixed while the server runs, and
// whether it is stopping.
struct Config {
  Handler handler;
  Clock::duration read_timeout{};
  Clock::duration write_timeout{};
  Clock::duration idle_timeout{};
  std::size_t max_header_bytes = 1 << 20;
  HeadBudget* head_budget = &HeadBudget::Process();
  std::function<void(std::string_view)> diagnostics;
  // Set at once by the thread that begins a graceful stop. A worker busy with
  // a handler, or with a run of pipelined requests, runs its part of the stop
  // only once it waits; an answer whose head is made from then on says
  // "Connection: close" all the same, and one that ends counts as drained.
  std::atomic<bool> stopping{false};
};

// One client connection: a coroutine that reads requests, runs the handler
// for each and writes the answers, until the connection closes.
class Connection final : private Body, private ResponseSerializer::Transport, private Drainable {
 public:
  // Serves a socket just accepted on `worker`. The connection and its
  // coroutine are made on the worker's thread, so that their memory comes
  // from that thread's heap, which gives it back once a wave of connections
  // has gone; in the accepting thread's heap they would lie between the event
  // loop's own records of the sockets, which it keeps for reuse. The hand-off
  // itself draws on reused blocks (handoff_allocator.h) for the same reason.
  static void Start(TcpSocket socket, const Peer& peer, Worker& worker, const Config& config);

  Connection(TcpSocket socket, const Peer& peer, Worker& worker, const Config& config);
  ~Connection();

  // `self` is this connection; the coroutine's frame holds it until the end.
  Task<void> run(std::shared_ptr<Connection> self);
  // The server stops: closes at once if waiting for a request with none
  // arriving; otherwise after the answer being made.
  void stop() override;
  // Whether it finished an answer after the stop began. One still open
  // then is reading on for a moment after its answer, before it closes.
  bool drained() const override { return drained_; }

 private:
  enum class Read { Ok, Closed, Refused };
  // An unread body up to this size is read and dropped after the answer so
  // the connection can be kept; a larger one closes the connection.
  static constexpr std::size_t kMaxSkippedBody = 256 * 1024;
  // The storage of an exchange whose head was larger than this is freed, not
  // kept for the next exchange, which would hold its large fields' memory.
  static constexpr std::size_t kMaxKeptHead = 16 * 1024;

  // Phases of one exchange, in the order they happen.
  // Between requests: false when the server stops and none has begun to arrive.
  bool go_idle(Clock::time_point give_up);
  Task<Read> read_header();
  bool handle();  // false when the handler threw
  Task<bool> write_answer();
  Task<bool> skip_body();
  Task<void> refuse(Refusal r);
  Task<void> linger();

  bool stopping() const { return config_.stopping.load(std::memory_order_relaxed); }
  void borrow_storage();
  void return_storage();

  // What a running handler calls (connection_handler_facing.cpp). Body: reads that
  // block the worker until bytes arrive.
  base::Error read(std::span<char> buf, std::size_t& n) override;
  // Transport
  base::Error send_now(OutputQueue& out) override;
  void hand_off(OutputQueue& out) override;
  base::Error take_back() override;
  bool must_close() override;
  // The request context's look at whether the client has gone.
  static bool probe(void* self);

  Socket socket_;
  Worker& worker_;
  ConnectionLink link_{this};
  const Config& config_;
  ReadBuffer in_;
  std::unique_ptr<ExchangeStorage> x_;  // borrowed from the worker while not null
  ResponseSerializer& response() { return x_->response; }
  Refusal refusal_;
  bool body_done_ = true;
  bool sent_continue_ = false;
  bool keep_storage_ = true;
  bool waiting_ = false;  // between requests, holding nothing
  bool drained_ = false;  // finished an answer, refusals too, after the server began to stop
  Clock::time_point read_deadline_;
  Clock::time_point write_deadline_;
  Clock::time_point last_probe_{};
};

}  // namespace http::detail
