#pragma once

// The server's connection loop. Internal to the server sources.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/http/handler.h"
#include "platform/http/server/event_loop.h"
#include "platform/http/server/head_budget.h"
#include "platform/http/server/read_buffer.h"
#include "platform/http/server/socket.h"
#include "platform/http/server/timers.h"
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

// One client connection: reads requests, runs the handler for each and
// writes the answers, until it closes. Its life is a chain of phases, each a
// function that runs until the socket makes it wait; the worker's loop calls
// it again when the socket is ready or its deadline has passed.
class Connection final : private Body,
                         private ResponseSerializer::Transport,
                         private Drainable,
                         private EventLoop::Watcher {
 public:
  // Serves a socket just accepted, on `worker`'s thread.
  static void Open(int fd, std::string peer, Worker& worker, const Config& config);

  // The server stops: closes at once if waiting for a request with none
  // arriving; otherwise after the answer being made.
  void stop() override;
  // Whether it finished an answer after the stop began. One still open
  // then is reading on for a moment after its answer, before it closes.
  bool drained() const override { return drained_; }
  void release() override;

 private:
  Connection(int fd, std::string peer, Worker& worker, const Config& config);
  ~Connection();

  // An unread body up to this size is read and dropped after the answer so
  // the connection can be kept; a larger one closes the connection.
  static constexpr std::size_t kMaxSkippedBody = 256 * 1024;
  // The storage of an exchange whose head was larger than this is freed, not
  // kept for the next exchange, which would hold its large fields' memory.
  static constexpr std::size_t kMaxKeptHead = 16 * 1024;

  // The phases, in the order an exchange meets them.
  enum class Phase { Waiting, Head, Answer, Skip, Linger, Closed };
  enum class Step { Next, Wait, Close };
  // Between requests, holding nothing: a request's first bytes begin the head.
  Step wait_request();
  // The head, parsed as it comes; then the handler runs.
  Step read_header();
  // The answer, sent as the socket takes it.
  Step write_answer();
  // What the handler left of the body, read and dropped.
  Step skip_body();
  // After a closing answer: reads on for a moment, so the client sees the
  // answer rather than a reset.
  Step linger();

  // Entering the phases.
  Step go_idle(Clock::time_point give_up);
  Step begin_head(Clock::time_point deadline);
  Step begin_answer(bool refusal);
  Step after_answer();
  Step begin_linger();
  Step refuse(Refusal r);
  bool handle();  // false when the handler threw

  // The loop's calls: readiness, and the deadline.
  void ready(std::uint32_t events) override;
  static void expired(void* self);
  // Runs phases until one waits or the connection closes.
  void advance();
  void expires_at(Clock::time_point t);
  void close();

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
  Phase phase_ = Phase::Waiting;
  Timer timer_{&Connection::expired, this};
  // When the waits end as failures; the timer may be due earlier, and then
  // moves on to it.
  Clock::time_point deadline_ = Clock::time_point::max();
  Clock::time_point read_deadline_;
  Clock::time_point write_deadline_;
  Clock::time_point last_probe_{};
  std::size_t skipped_ = 0;
  bool first_ = true;  // no request has begun yet
  bool body_done_ = true;
  bool sent_continue_ = false;
  bool keep_storage_ = true;
  bool refusing_ = false;
  bool answer_waited_ = false;  // the answer waited for the socket, or began in the stop
  bool last_answer_ = false;    // the connection ends after the answer
  bool drained_ = false;        // finished an answer, refusals too, after the server began to stop
};

}  // namespace http::detail
