// The connection's side of a running handler: the request body it reads
// (with the 100 Continue it may call for), what it flushes, whether the
// answer must close the connection, and whether the client is still there.
#include <chrono>

#include "platform/http/connection.h"

namespace http::detail {

namespace {

// A request whose client may have gone is looked at no more than once per
// this interval, and not before the handler has run for this long.
constexpr auto kProbeInterval = std::chrono::milliseconds(1);

}  // namespace

// The handler runs synchronously on the worker; waiting here for body bytes
// holds the worker. The site's handlers never read bodies.
base::Error Connection::read(std::span<char> buf, std::size_t& n) {
  n = 0;
  if (body_done_ || buf.empty()) return {};
  RequestParser& p = x_->parser;
  if (p.expect_continue() && !sent_continue_) {
    sent_continue_ = true;
    if (!response().committed()) {
      OutputQueue interim;
      interim.append_static("HTTP/1.1 100 Continue\r\n\r\n");
      if (!socket_.send_blocking(interim, std::chrono::seconds(1)))
        return base::Error::Text("http: could not send 100 Continue");
    }
  }
  while (true) {
    if (!in_.empty()) {
      std::size_t used = 0, copied = 0;
      bool ok = p.read_body(in_.data(), buf, used, copied);
      in_.consume(used);
      if (!ok) {
        response().header().set("Connection", "close");
        return base::Error::Text("http: malformed request body");
      }
      body_done_ = p.done();
      if (copied > 0 || body_done_) {
        n = copied;
        return {};
      }
    }
    if (!in_.make_room()) return base::Error::Text("http: request body read failed");
    std::size_t got = 0;
    base::Error err = socket_.read_blocking(in_.space(), read_deadline_, got);
    if (!err && got == 0) err = base::Error::Text("unexpected EOF");
    if (err) {
      response().header().set("Connection", "close");
      return err;
    }
    in_.commit(got);
  }
}

// Called on the worker, and from the flush watch's thread for a handler
// that keeps running after a flush.
base::Error Connection::send_now(OutputQueue& out) {
  return socket_.send_now(out);
}

void Connection::hand_off(OutputQueue& out) {
  worker_.flush_slot.offer(*this, out);
}

base::Error Connection::take_back() {
  return worker_.flush_slot.take_back();
}

bool Connection::must_close() {
  if (stopping()) return true;
  if (body_done_) return false;
  const RequestParser& p = x_->parser;
  if (p.expect_continue() && !sent_continue_) return true;
  if (p.chunked()) return false;  // unknown size: tried after the answer
  auto left = p.content_length_remaining();
  return !left || *left > kMaxSkippedBody;
}

// Whether the client has gone away: it closed or reset its end. Asked from
// the request context while a handler runs, so kept to one cheap look per
// millisecond, and none in a handler's first millisecond.
bool Connection::probe(void* arg) {
  auto* self = static_cast<Connection*>(arg);
  Clock::time_point now = Clock::now();
  if (now - self->last_probe_ < kProbeInterval) return false;
  self->last_probe_ = now;
  return self->socket_.peer_gone();
}

}  // namespace http::detail
