// A connection drives its socket itself: reads and sends are tried at once,
// and the worker's loop only reports readiness. Each phase runs until its
// socket is empty or full and then returns; the report that the socket is
// ready again runs it on from where it stood.
#include "platform/http/server/connection.h"

#include <unistd.h>

#include <exception>
#include <string>

#include "platform/http/server/heap_trim.h"

namespace http::detail {

namespace {

// How long a closing connection keeps reading what the client still sends,
// so that the client sees the answer rather than a reset.
constexpr auto kLingerTime = std::chrono::milliseconds(500);

Clock::time_point after(Clock::duration d) {
  return d.count() > 0 ? Clock::now() + d : Clock::time_point::max();
}

}  // namespace

void Connection::Open(int fd, std::string peer, Worker& worker, const Config& config) {
  Connection* c;
  try {
    c = new Connection(fd, std::move(peer), worker, config);
  } catch (...) {
    ::close(fd);
    return;
  }
  worker.opened(c->link_);
  if (worker.loop.watch(fd, *c) || c->go_idle(c->read_deadline_) == Step::Close) c->close();
  // The first read waits for the loop to report the request's bytes, rather
  // than find the socket empty before they have come.
}

Connection::Connection(int fd, std::string peer, Worker& worker, const Config& config)
    : socket_(fd, std::move(peer)),
      worker_(worker),
      config_(config),
      in_(worker.buffers, *config.head_budget, config.max_header_bytes),
      // The first request has the read time-out from the accept on; later
      // ones have the idle time-out to begin and the read time-out from then.
      read_deadline_(after(config.read_timeout)) {
  HeapTrim::Opened();
}

Connection::~Connection() {
  return_storage();
}

void Connection::release() {
  if (phase_ != Phase::Closed) {
    worker_.loop.timers().cancel(timer_);
    HeapTrim::Closed();
  }
  delete this;
}

void Connection::close() {
  if (phase_ == Phase::Closed) return;
  phase_ = Phase::Closed;
  worker_.loop.timers().cancel(timer_);
  socket_.close();
  in_.release();
  return_storage();
  HeapTrim::Closed();
  worker_.closed(link_, drained_);
}

void Connection::ready(std::uint32_t events) {
  socket_.ready(events);
  advance();
}

void Connection::advance() {
  try {
    while (true) {
      Step s = Step::Wait;
      switch (phase_) {
        case Phase::Waiting:
          s = wait_request();
          break;
        case Phase::Head:
          s = read_header();
          break;
        case Phase::Answer:
          s = write_answer();
          break;
        case Phase::Skip:
          s = skip_body();
          break;
        case Phase::Linger:
          s = linger();
          break;
        case Phase::Closed:
          return;
      }
      if (s == Step::Wait) return;
      if (s == Step::Close) {
        close();
        return;
      }
    }
  } catch (const std::exception& e) {
    if (config_.diagnostics)
      config_.diagnostics(std::string("http: connection error: ") + e.what());
  } catch (...) {
    if (config_.diagnostics) config_.diagnostics("http: connection error");
  }
  close();
}

void Connection::expires_at(Clock::time_point t) {
  deadline_ = t;
  // A later deadline is taken up when the armed timer fires; only an
  // earlier one moves the timer.
  if (t == Clock::time_point::max()) return;
  if (!timer_.armed() || t < timer_.due()) worker_.loop.timers().schedule(timer_, t);
}

void Connection::expired(void* self) {
  auto* c = static_cast<Connection*>(self);
  if (c->deadline_ == Clock::time_point::max()) return;
  if (Clock::now() >= c->deadline_) {
    c->close();  // whatever it waited for
    return;
  }
  c->worker_.loop.timers().schedule(c->timer_, c->deadline_);
}

Connection::Step Connection::go_idle(Clock::time_point give_up) {
  in_.release();
  return_storage();
  // Once the server stops, only a request that has begun to arrive is answered.
  if (stopping() && !socket_.has_input()) return Step::Close;
  expires_at(give_up);
  phase_ = Phase::Waiting;
  return Step::Next;
}

void Connection::stop() {
  if (phase_ == Phase::Waiting && !socket_.has_input()) close();
}

Connection::Step Connection::wait_request() {
  std::size_t n = 0;
  switch (socket_.read(in_, n)) {
    case Socket::Got::Again:
      return Step::Wait;
    case Socket::Got::End:
      return Step::Close;
    case Socket::Got::Bytes:
      break;
  }
  return begin_head(first_ ? read_deadline_ : after(config_.read_timeout));
}

Connection::Step Connection::begin_head(Clock::time_point deadline) {
  first_ = false;
  read_deadline_ = deadline;
  expires_at(read_deadline_);
  in_.acquire();
  borrow_storage();
  x_->parser.start(x_->request_header, config_.max_header_bytes);
  phase_ = Phase::Head;
  return Step::Next;
}

Connection::Step Connection::read_header() {
  RequestParser& p = x_->parser;
  while (true) {
    if (!in_.empty()) {
      std::size_t used = 0;
      RequestParser::Progress progress = p.parse_header(in_.data(), used);
      in_.consume(used);
      if (progress != RequestParser::Progress::NeedMore && p.header_bytes() > kMaxKeptHead)
        keep_storage_ = false;
      if (progress == RequestParser::Progress::Done) {
        write_deadline_ = after(config_.write_timeout);
        if (!handle()) return Step::Close;
        return begin_answer(false);
      }
      if (progress == RequestParser::Progress::Refused) return refuse(p.refusal());
    }
    if (!in_.make_room()) {
      // Past the limit the head is too large; short of it, the heads other
      // clients are sending hold the memory, and this one may try again.
      return refuse(in_.at_limit() ? Refusal{431, ""}
                                   : Refusal{503, "too many large request headers"});
    }
    std::size_t n = 0;
    switch (socket_.read(in_, n)) {
      case Socket::Got::Again:
        return Step::Wait;
      case Socket::Got::End:
        return Step::Close;
      case Socket::Got::Bytes:
        break;
    }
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

Connection::Step Connection::refuse(Refusal r) {
  in_.release();  // the refused head's memory goes back before the answer is written
  std::string retry_after;
  if (r.status == 503) {
    // By then every head now held has been read or cut by the read time-out.
    auto s = std::chrono::ceil<std::chrono::seconds>(config_.read_timeout).count();
    retry_after = std::to_string(s > 0 ? s : 1);
  }
  response().refuse(r.status, r.text, this, retry_after);
  write_deadline_ = after(config_.write_timeout);
  return begin_answer(true);
}

Connection::Step Connection::begin_answer(bool refusal) {
  refusing_ = refusal;
  expires_at(write_deadline_);
  // An answer the socket takes whole before the stop began is none the stop
  // drained, though the stop may well begin before the next line runs.
  answer_waited_ = stopping();
  // A closing answer ends with shutdown_send (a linger, or the close), so
  // its last bytes can wait for the FIN and leave in one segment with it.
  last_answer_ = refusal || response().closes() || answer_waited_;
  phase_ = Phase::Answer;
  return Step::Next;
}

Connection::Step Connection::write_answer() {
  switch (socket_.send(response().output(), last_answer_)) {
    case Socket::Sent::Full:
      answer_waited_ = true;
      return Step::Wait;
    case Socket::Sent::Failed:
      return Step::Close;
    case Socket::Sent::All:
      break;
  }
  if (answer_waited_) drained_ = drained_ || stopping();
  return after_answer();
}

Connection::Step Connection::after_answer() {
  if (refusing_) return begin_linger();
  // Close, reading on for a moment if the client may still be sending.
  if (response().closes() || stopping()) {
    if (!body_done_ || !in_.empty()) return begin_linger();
    // The held-back bytes leave now; a close alone would reset them away
    // should the client have sent more meanwhile.
    if (last_answer_) socket_.shutdown_send();
    return Step::Close;
  }
  // Or keep the connection: drop what the handler left of the body, and
  // start the next request at the front of the buffer.
  if (!body_done_) {
    if (x_->parser.expect_continue() && !sent_continue_)
      return Step::Close;  // the client holds it back
    expires_at(read_deadline_);
    skipped_ = 0;
    phase_ = Phase::Skip;
    return Step::Next;
  }
  in_.compact();
  if (in_.empty()) return go_idle(after(config_.idle_timeout));
  return begin_head(after(config_.read_timeout));  // pipelined: here already
}

Connection::Step Connection::skip_body() {
  RequestParser& p = x_->parser;
  while (!p.done()) {
    if (!in_.empty()) {
      std::size_t used = 0;
      if (!p.skip_body(in_.data(), used)) return Step::Close;
      in_.consume(used);
      skipped_ += used;
      if (skipped_ > kMaxSkippedBody) return Step::Close;
      if (p.done()) break;
    }
    if (!in_.make_room()) return Step::Close;
    std::size_t n = 0;
    switch (socket_.read(in_, n)) {
      case Socket::Got::Again:
        return Step::Wait;
      case Socket::Got::End:
        return Step::Close;
      case Socket::Got::Bytes:
        break;
    }
  }
  body_done_ = true;
  in_.compact();
  if (in_.empty()) return go_idle(after(config_.idle_timeout));
  return begin_head(after(config_.read_timeout));
}

Connection::Step Connection::begin_linger() {
  socket_.shutdown_send();
  expires_at(Clock::now() + kLingerTime);
  in_.acquire();
  phase_ = Phase::Linger;
  return Step::Next;
}

Connection::Step Connection::linger() {
  while (true) {
    in_.clear();
    std::size_t n = 0;
    switch (socket_.read(in_, n)) {
      case Socket::Got::Again:
        return Step::Wait;
      case Socket::Got::End:
        return Step::Close;
      case Socket::Got::Bytes:
        break;
    }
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
