// A connection drives its socket itself (socket.h) rather than through Beast's
// stream: reads and writes are tried at once, and the event loop only waits for
// readiness. Asio's own async reads and writes, which that stream wraps, cost
// measurably more server CPU per request (bench/README.md).
//
// Each await goes into a named value before it is tested: GCC 12 miscompiles
// `if (co_await f() <= 0) co_return;` in a coroutine that returns void.
#include "platform/http/server/connection.h"

#include <boost/asio/bind_allocator.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <exception>
#include <string>

#include "platform/http/server/handoff_allocator.h"
#include "platform/http/server/heap_trim.h"

namespace http::detail {

namespace asio = boost::asio;

namespace {

// How long a closing connection keeps reading what the client still sends,
// so that the client sees the answer rather than a reset.
constexpr auto kLingerTime = std::chrono::milliseconds(500);

Clock::time_point after(Clock::duration d) {
  return d.count() > 0 ? Clock::now() + d : Clock::time_point::max();
}

}  // namespace

void Connection::Start(TcpSocket socket, const Peer& peer, Worker& worker, const Config& config) {
  asio::post(worker.ioc,
             asio::bind_allocator(HandoffAllocator<void>(), [socket = std::move(socket), peer,
                                                             &worker, &config]() mutable {
               auto conn = std::make_shared<Connection>(std::move(socket), peer, worker, config);
               Connection& c = *conn;
               asio::co_spawn(c.worker_.ioc, c.run(std::move(conn)), asio::detached);
             }));
}

Connection::Connection(TcpSocket socket, const Peer& peer, Worker& worker, const Config& config)
    : socket_(std::move(socket), peer),
      worker_(worker),
      config_(config),
      in_(worker.buffers, *config.head_budget, config.max_header_bytes) {
  HeapTrim::Opened();
}

Connection::~Connection() {
  return_storage();
  HeapTrim::Closed();
  link_.unlink();
  worker_.closed(drained_);
}

Task<void> Connection::run(std::shared_ptr<Connection> self) {
  socket_.set_owner(self);
  worker_.connections.push_back(link_);
  try {
    // The first request has the read time-out from the accept on; later
    // ones have the idle time-out to begin and the read time-out from then.
    const Clock::time_point first_deadline = after(config_.read_timeout);
    bool first = true;
    while (true) {
      // Wait for the next request, unless a pipelined one is here, holding
      // nothing that an exchange borrows until its first bytes come. The wait
      // is awaited here rather than in a coroutine of its own, so that an
      // idle connection keeps no more coroutine frames than this one.
      if (in_.empty()) {
        if (!go_idle(first ? first_deadline : after(config_.idle_timeout))) break;
        waiting_ = true;
        std::size_t n;
        if (auto now = socket_.read_now(in_))
          n = *now;
        else
          n = co_await socket_.receive(in_);
        waiting_ = false;
        if (n == 0) break;
      }
      // Read its header; a request refused here is answered and ends the connection.
      read_deadline_ = first ? first_deadline : after(config_.read_timeout);
      first = false;
      socket_.expires_at(read_deadline_);
      Read r = co_await read_header();
      if (r == Read::Closed) break;
      if (r == Read::Refused) {
        co_await refuse(refusal_);
        break;
      }
      // Handle it; a handler that throws costs the connection, with no answer.
      write_deadline_ = after(config_.write_timeout);
      if (!handle()) break;
      // Write the answer.
      bool sent = co_await write_answer();
      if (!sent) break;
      // Close, reading on for a moment so the client sees the answer rather than a reset.
      if (response().closes() || stopping()) {
        if (!body_done_ || !in_.empty()) co_await linger();
        break;
      }
      // Or keep the connection: drop what the handler left of the body, and
      // start the next request at the front of the buffer.
      if (!body_done_) {
        bool skipped = co_await skip_body();
        if (!skipped) break;
      }
      in_.compact();
    }
  } catch (const std::exception& e) {
    if (config_.diagnostics)
      config_.diagnostics(std::string("http: connection error: ") + e.what());
  } catch (...) {
    if (config_.diagnostics) config_.diagnostics("http: connection error");
  }
  socket_.close();
}

bool Connection::go_idle(Clock::time_point give_up) {
  in_.release();
  return_storage();
  // Once the server stops, only a request that has begun to arrive is answered.
  if (stopping() && !socket_.has_input()) return false;
  socket_.expires_at(give_up);
  return true;
}

void Connection::stop() {
  if (waiting_ && !socket_.has_input()) socket_.cancel();
}

Task<Connection::Read> Connection::read_header() {
  in_.acquire();
  borrow_storage();
  RequestParser& p = x_->parser;
  p.start(x_->request_header, config_.max_header_bytes);
  while (true) {
    if (!in_.empty()) {
      std::size_t used = 0;
      RequestParser::Progress progress = p.parse_header(in_.data(), used);
      in_.consume(used);
      if (progress != RequestParser::Progress::NeedMore && p.header_bytes() > kMaxKeptHead)
        keep_storage_ = false;
      if (progress == RequestParser::Progress::Done) co_return Read::Ok;
      if (progress == RequestParser::Progress::Refused) {
        refusal_ = p.refusal();
        co_return Read::Refused;
      }
    }
    if (!in_.make_room()) {
      // Past the limit the head is too large; short of it, the heads other
      // clients are sending hold the memory, and this one may try again.
      refusal_ = in_.at_limit() ? Refusal{431, ""} : Refusal{503, "too many large request headers"};
      co_return Read::Refused;
    }
    std::size_t n;
    if (auto now = socket_.read_now(in_))
      n = *now;
    else
      n = co_await socket_.receive(in_);
    if (n == 0) co_return Read::Closed;
  }
}

bool Connection::handle() {
  const RequestParser& p = x_->parser;
  const bool http11 = p.version() >= 11;
  body_done_ = p.done();
  sent_continue_ = false;
  ExchangeInfo info;
  info.head = p.method() == "HEAD";
  info.http11 = http11;
  info.keep_alive = p.keep_alive();
  info.keep_alive_10 = !http11 && info.keep_alive;
  response().start(info, this);

  // Two requests the server answers itself.
  if (p.method() == "OPTIONS" && p.target() == "*") {
    response().header().set("Content-Length", "0");
    response().write_header(200);
    response().finish();
    return true;
  }
  if (!ParseRequestTarget(p.target(), x_->url)) {
    response().header().set("Content-Type", "text/plain; charset=utf-8");
    response().header().set("Connection", "close");
    response().write_header(400);
    response().write("400 Bad Request: malformed request URI");
    response().finish();
    return true;
  }

  // The request's contexts live in the worker's arena: handlers run one at a
  // time on a worker, and nothing keeps a context past its handler.
  struct ArenaReset {
    std::pmr::monotonic_buffer_resource& arena;
    ~ArenaReset() { arena.release(); }
  } reset{worker_.arena};
  context::Root root(&worker_.arena);
  root.set_probe(&Connection::probe, this);
  Request req;
  req.method = p.method();
  req.target = p.target();
  req.proto_major = p.version() / 10;
  req.proto_minor = p.version() % 10;
  req.url = &x_->url;
  req.header = &x_->request_header;
  req.body = this;
  req.content_length = p.chunked() ? -1 : static_cast<std::int64_t>(p.content_length().value_or(0));
  req.remote_addr = socket_.remote();
  req.set_context(root.context());
  last_probe_ = Clock::now();  // no look at the socket in the handler's first moment
  try {
    config_.handler(response(), req);
  } catch (const std::exception& e) {
    response().abandon();
    if (config_.diagnostics)
      config_.diagnostics("http: panic serving " + socket_.remote() + ": " + e.what());
    return false;
  } catch (...) {
    response().abandon();
    if (config_.diagnostics) config_.diagnostics("http: panic serving " + socket_.remote());
    return false;
  }
  response().finish();
  return true;
}

Task<bool> Connection::write_answer() {
  socket_.expires_at(write_deadline_);
  // An answer the socket took whole before the stop began is none the stop
  // drained, though the stop may well begin before the next line runs.
  OutputQueue& out = response().output();
  bool full = false;
  if (!stopping()) {
    if (socket_.send_now(out)) co_return false;
    if (out.empty()) co_return true;
    full = true;
  }
  bool sent = co_await socket_.send_all(out, full);
  drained_ = drained_ || (sent && stopping());
  co_return sent;
}

Task<bool> Connection::skip_body() {
  RequestParser& p = x_->parser;
  if (p.expect_continue() && !sent_continue_) co_return false;  // the client holds it back
  socket_.expires_at(read_deadline_);
  std::size_t skipped = 0;
  while (!p.done()) {
    if (!in_.empty()) {
      std::size_t used = 0;
      if (!p.skip_body(in_.data(), used)) co_return false;
      in_.consume(used);
      skipped += used;
      if (skipped > kMaxSkippedBody) co_return false;
      if (p.done()) break;
    }
    if (!in_.make_room()) co_return false;
    std::size_t n;
    if (auto now = socket_.read_now(in_))
      n = *now;
    else
      n = co_await socket_.receive(in_);
    if (n == 0) co_return false;
  }
  body_done_ = true;
  co_return true;
}

Task<void> Connection::refuse(Refusal r) {
  in_.release();  // the refused head's memory goes back before the answer is written
  std::string retry_after;
  if (r.status == 503) {
    // By then every head now held has been read or cut by the read time-out.
    auto s = std::chrono::ceil<std::chrono::seconds>(config_.read_timeout).count();
    retry_after = std::to_string(s > 0 ? s : 1);
  }
  response().refuse(r.status, r.text, this, retry_after);
  write_deadline_ = after(config_.write_timeout);
  bool sent = co_await write_answer();
  if (sent) co_await linger();
}

Task<void> Connection::linger() {
  socket_.shutdown_send();
  socket_.expires_at(Clock::now() + kLingerTime);
  in_.acquire();
  while (true) {
    in_.clear();
    std::size_t n;
    if (auto now = socket_.read_now(in_))
      n = *now;
    else
      n = co_await socket_.receive(in_);
    if (n == 0) co_return;
  }
}

void Connection::borrow_storage() {
  if (x_) return;
  x_ = worker_.storage.take();
  if (!x_) x_ = std::make_unique<ExchangeStorage>();
}

void Connection::return_storage() {
  if (!x_) return;
  if (!keep_storage_) {
    x_.reset();
    keep_storage_ = true;
    return;
  }
  x_->request_header.clear();
  x_->url.clear();
  x_->response.header().clear();
  x_->response.output().clear();
  worker_.storage.give(std::move(x_));
}

}  // namespace http::detail
