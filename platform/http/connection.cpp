/*
 * Serves HTTP/1 requests on one accepted socket, one after another, in a coroutine on a worker.
 * The parser's callbacks copy the request line and fields into the connection and check the
 * framing; the handler then runs synchronously, and its queued output is sent with non-blocking
 * calls that wait through Asio when the socket is full. Unparsed bytes sit in buf_ between begin_
 * and end_, shared by header, body and the next pipelined request. Buffers and header storage come
 * from the worker's pools and go back while the connection is idle. A single timer cancels socket
 * waits once deadline_ has passed.
 */
#include "platform/http/connection.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/http/error.hpp>
#include <cerrno>
#include <cstring>
#include <exception>

#include "platform/http/status.h"
#include "platform/http/wire.h"

namespace http::detail {

namespace asio = boost::asio;
namespace bhttp = boost::beast::http;
using boost::system::error_code;

namespace {

// An unread body up to this size is read and dropped after the answer so the
// connection can be kept; a larger one closes the connection.
constexpr std::size_t kMaxSkippedBody = 256 * 1024;
// How long a closing connection keeps reading what the client still sends,
// so that the client sees the answer rather than a reset.
constexpr auto kLingerTime = std::chrono::milliseconds(500);
// A request whose client may have gone is looked at no more than once per
// this interval, and not before the handler has run for this long.
constexpr auto kProbeInterval = std::chrono::milliseconds(1);

// A zero or negative duration means no limit: the result is the largest time point, for which
// set_deadline never arms the timer.
Clock::time_point after(Clock::duration d) {
  return d.count() > 0 ? Clock::now() + d : Clock::time_point::max();
}

// Tests the characters only: an empty value passes, while a space, a slash or a byte above 127
// fails.
bool valid_host(std::string_view h) {
  for (unsigned char c : h) {
    bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
              std::string_view("-._~!$&'()*+,;=:[]%@").find(static_cast<char>(c)) !=
                  std::string_view::npos;
    if (!ok) return false;
  }
  return true;
}

}  // namespace

// The status is what tells read_header that the reason is already known: it fills in 400 or 431
// itself only while reject_status is still zero.
void RequestParser::reject(int status, std::string_view text, error_code& ec) {
  reject_status = status;
  reject_text = text;
  ec = bhttp::error::bad_value;
}

// The parser's views point into the read buffer, which make_room may shift or replace while the
// header is still arriving, so the connection keeps copies.
void RequestParser::on_request_impl(bhttp::verb, string_view method, string_view target,
                                    int version, error_code&) {
  conn_.method_.assign(method.data(), method.size());
  conn_.target_.assign(target.data(), target.size());
  conn_.version_ = version;
}

void RequestParser::on_field_impl(bhttp::field f, string_view name, string_view value,
                                  error_code&) {
  if (in_trailer_) return;  // trailers are not part of the request's header
  std::string_view n(name.data(), name.size()), v(value.data(), value.size());
  conn_.header_.add(n, v);
  switch (f) {
    case bhttp::field::host:
      ++hosts_;
      break;
    case bhttp::field::content_length:
      content_length_ = true;
      break;
    case bhttp::field::transfer_encoding:
      // Repeated fields are joined by commas so that on_header_impl judges one list: "gzip" and
      // "chunked" in two fields become "gzip,chunked".
      if (!transfer_encoding_.empty()) transfer_encoding_ += ',';
      transfer_encoding_.append(v);
      break;
    case bhttp::field::expect:
      // The first Expect field decides; later ones do not change it.
      if (!expect_seen_) expect_ = conn_.header_.end()[-1].value;
      expect_seen_ = true;
      break;
    default:
      break;
  }
}

// Runs when the header is complete; fields that come after it are trailers. The first check that
// fails decides the answer, so the version is judged before Host, and Host before the framing of
// the body.
void RequestParser::on_header_impl(error_code& ec) {
  in_trailer_ = true;
  const int version = conn_.version_;
  // The version is ten times the major number plus the minor one: 1.1 is 11 and 2.0 is 20.
  if (version / 10 != 1) return reject(505, "unsupported protocol version", ec);
  if (version >= 11 && hosts_ == 0) return reject(400, "missing required Host header", ec);
  if (hosts_ > 1) return reject(400, "too many Host headers", ec);
  if (hosts_ == 1 && !valid_host(conn_.header_.get("Host")))
    return reject(400, "malformed Host header", ec);

  // Framing: the checks a careful server makes in front of its handlers
  // (RFC 9112 section 6).
  if (!transfer_encoding_.empty()) {
    if (version < 11) return reject(400, "Transfer-Encoding on HTTP/1.0", ec);
    // With both fields present the body could be taken to end at two different places, and the
    // next request would start at the wrong byte.
    if (content_length_) return reject(400, "Transfer-Encoding together with Content-Length", ec);
    std::string_view list = transfer_encoding_;
    int codings = 0, chunked = 0;
    bool last_chunked = false;
    while (true) {
      std::size_t comma = list.find(',');
      std::string_view t = TrimOWS(list.substr(0, comma));
      // Empty list items are skipped, so ", chunked" counts as one coding.
      if (!t.empty()) {
        ++codings;
        last_chunked = boost::beast::iequals(string_view(t.data(), t.size()), "chunked");
        if (last_chunked) ++chunked;
      }
      if (comma == std::string_view::npos) break;
      list.remove_prefix(comma + 1);
    }
    // "chunked, gzip" gets 400 here, since the end of such a body cannot be found. "gzip, chunked"
    // passes this line but has two codings and gets 501.
    if (!last_chunked || chunked > 1) return reject(400, "invalid Transfer-Encoding", ec);
    if (codings > 1) return reject(501, "unsupported transfer encoding", ec);
  }

  if (expect_seen_) {
    if (version >= 11 &&
        boost::beast::iequals(string_view(expect_.data(), expect_.size()), "100-continue")) {
      // Without a body to come the client holds nothing back, so no 100 Continue is owed.
      expect_continue = !(is_done() || (content_length() && *content_length() == 0));
    } else {
      return reject(417, "", ec);
    }
  }
}

// Returns how many bytes it took. The rest stays unconsumed in the read buffer: with a 10-byte
// sink and 25 body bytes, 10 are copied and 15 wait for the next read().
std::size_t RequestParser::take(string_view body) {
  if (discard) return body.size();
  std::size_t n = std::min(body.size(), sink_cap - sink_len);
  std::memcpy(sink + sink_len, body.data(), n);
  sink_len += n;
  return n;
}

std::size_t RequestParser::on_body_impl(string_view body, error_code&) {
  return take(body);
}

std::size_t RequestParser::on_chunk_body_impl(std::uint64_t, string_view body, error_code&) {
  return take(body);
}

Connection::Connection(asio::ip::tcp::socket socket, Worker& worker, const Config& config)
    : socket_(std::move(socket)),
      timer_(worker.ioc),
      worker_(worker),
      config_(config),
      fd_(socket_.native_handle()) {
  error_code ec;
  socket_.set_option(asio::ip::tcp::no_delay(true), ec);
  // The direct calls on fd_ in read_some and write_answer rely on getting EAGAIN here instead of
  // blocking the worker.
  socket_.native_non_blocking(true, ec);
  auto ep = socket_.remote_endpoint(ec);
  if (!ec) {
    // A client that reaches an IPv6 listener over IPv4 shows up with a mapped address, which is
    // turned back into its plain IPv4 form. Other IPv6 addresses get brackets to keep their colons
    // apart from the one before the port.
    auto a = ep.address();
    if (a.is_v6() && a.to_v6().is_v4_mapped())
      a = asio::ip::make_address_v4(asio::ip::v4_mapped, a.to_v6());
    remote_ = a.is_v6() ? "[" + a.to_string() + "]" : a.to_string();
    remote_ += ':' + std::to_string(ep.port());
  }
}

// Hands memory back to the worker's pools, so the worker has to outlive its connections.
Connection::~Connection() {
  release_buffer();
  return_storage();
}

// The connection's life: wait for a request, read its header, run the
// handler, write the answer, skip what the handler left of the body, and
// either keep the connection for the next request or close it.
asio::awaitable<void> Connection::run() {
  // Keeps the connection alive while the coroutine is suspended, even when nothing else holds it.
  auto self = shared_from_this();
  try {
    // The first request has the read time-out from the accept on; later
    // ones have the idle time-out to begin and the read time-out from then.
    const Clock::time_point first_deadline = after(config_.read_timeout);
    bool first = true;
    while (true) {
      if (!co_await wait_for_request(first ? first_deadline : after(config_.idle_timeout))) break;
      // One deadline covers the header and the whole body: read() and skip_body() come back to it.
      read_deadline_ = first ? first_deadline : after(config_.read_timeout);
      first = false;
      set_deadline(read_deadline_);
      Read r = co_await read_header();
      if (r == Read::Closed) break;
      if (r == Read::Reject) {
        co_await refuse(parser_->reject_status, parser_->reject_text);
        break;
      }

      write_deadline_ = after(config_.write_timeout);
      if (!handle()) break;  // the handler threw: drop the connection, answer nothing more
      if (!co_await write_answer()) break;
      if (response_.closes()) {
        // Lingering is needed only when input is left over or still to come, because unread bytes
        // at the close can provoke a reset.
        if (!body_done_ || begin_ < end_) co_await linger();
        break;
      }
      // The rest of this body has to be consumed first, or its bytes would be parsed as the next
      // request line.
      if (!body_done_ && !co_await skip_body()) break;
      end_exchange();
    }
  } catch (const std::exception& e) {
    if (config_.diagnostics)
      config_.diagnostics(std::string("http: connection error: ") + e.what());
  } catch (...) {
    if (config_.diagnostics) config_.diagnostics("http: connection error");
  }
  // A timer callback that is already queued still runs after this; the flag keeps it away from the
  // closed socket.
  finished_ = true;
  error_code ec;
  timer_.cancel();
  socket_.close(ec);
}

// Waits, holding no buffer, until the next request's first bytes arrive.
asio::awaitable<bool> Connection::wait_for_request(Clock::time_point give_up) {
  if (begin_ < end_) co_return true;  // a pipelined request is already here
  // Nothing is lost by giving the buffer back, since begin_ equals end_ here. An idle connection
  // thus ties up no read buffer and no pooled storage.
  release_buffer();
  return_storage();
  set_deadline(give_up);
  // A peek at one byte: tried at once, and else when the socket is readable;
  // unlike a bare readiness wait it needs no change of the event mask.
  char c;
  error_code ec;
  // Peeking leaves the byte in the socket for read_some. A passed deadline cancels the wait and
  // shows up in ec, an orderly close as zero bytes; both end the connection without an answer.
  std::size_t n =
      co_await socket_.async_receive(asio::buffer(&c, 1), asio::socket_base::message_peek,
                                     asio::redirect_error(asio::use_awaitable, ec));
  co_return !ec && n > 0;
}

// Feeds the buffer to the parser until the header is complete; bytes beyond it stay between begin_
// and end_ for the body or the next request. Closed stands for end of input, a socket error or a
// passed deadline and gets no answer, while Reject leaves a status in the parser for refuse().
asio::awaitable<Connection::Read> Connection::read_header() {
  acquire_buffer();
  borrow_storage();
  parser_.emplace(*this);
  parser_->header_limit(static_cast<std::uint32_t>(config_.max_header_bytes));
  // The parser sets no bound on the body; what a handler leaves unread is bounded in skip_body
  // instead.
  parser_->body_limit(boost::none);
  header_.clear();
  while (true) {
    if (begin_ < end_) {
      error_code ec;
      std::size_t used = parser_->put(asio::const_buffer(buf_ + begin_, end_ - begin_), ec);
      begin_ += used;
      if (!ec) {
        if (parser_->is_header_done()) co_return Read::Ok;
        continue;
      }
      if (ec != bhttp::error::need_more) {
        if (!parser_->reject_status) {
          parser_->reject_status = ec == bhttp::error::header_limit ? 431 : 400;
          parser_->reject_text = "";
          if (ec == bhttp::error::bad_version && names_other_version()) {
            parser_->reject_status = 505;
            parser_->reject_text = "unsupported protocol version";
          }
        }
        co_return Read::Reject;
      }
    }
    // No room is left although the buffer has its full size and holds nothing but unparsed bytes,
    // so the header is too long.
    if (!make_room()) {
      parser_->reject_status = 431;
      parser_->reject_text = "";
      co_return Read::Reject;
    }
    std::ptrdiff_t n = co_await read_some();
    if (n <= 0) co_return Read::Closed;
  }
}

// Whether the request line ends in a well-formed "HTTP/x.y" other than the
// versions served here (which the parser refuses without saying why).
bool Connection::names_other_version() const {
  // The digits are not compared: a line ending in "HTTP/2.0" gives true, and so does one ending in
  // "HTTP/1.1". The answer therefore means something only after the parser has reported
  // bad_version.
  std::string_view line(buf_ + begin_, end_ - begin_);
  std::size_t eol = line.find('\n');
  if (eol == std::string_view::npos) return false;
  line = line.substr(0, eol);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (line.size() < 8) return false;
  std::string_view v = line.substr(line.size() - 8);
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  return v.substr(0, 5) == "HTTP/" && digit(v[5]) && v[6] == '.' && digit(v[7]);
}

// Carries one exchange up to the finished response, which write_answer then sends. False means
// that the handler threw, and run drops the connection.
bool Connection::handle() {
  const bool http11 = version_ >= 11;
  body_done_ = parser_->is_done();
  sent_continue_ = false;
  ExchangeInfo info;
  info.head = method_ == "HEAD";
  info.http11 = http11;
  info.keep_alive = parser_->keep_alive();
  info.keep_alive_10 = !http11 && info.keep_alive;
  response_.start(info, this);

  // "*" names the server as a whole and is no path, so this request is answered before the target
  // is parsed and without the handler.
  if (method_ == "OPTIONS" && target_ == "*") {
    response_.header().set("Content-Length", "0");
    response_.write_header(200);
    response_.finish();
    return true;
  }
  if (!ParseRequestTarget(target_, url_)) {
    response_.header().set("Content-Type", "text/plain; charset=utf-8");
    response_.header().set("Connection", "close");
    response_.write_header(400);
    response_.write("400 Bad Request: malformed request URI");
    response_.finish();
    return true;
  }

  // The request's contexts live in the worker's arena: handlers run one at a
  // time on a worker, and nothing keeps a context past its handler.
  struct ArenaReset {
    std::pmr::monotonic_buffer_resource& arena;
    ~ArenaReset() { arena.release(); }
  } reset{worker_.arena};
  // Declared after `reset`, so it is destroyed first; the other way round, the arena would take
  // the memory from under a living context.
  context::Root root(&worker_.arena);
  root.set_probe(&Connection::probe, this);
  Request req;
  req.method = method_;
  req.target = target_;
  req.proto_major = version_ / 10;
  req.proto_minor = version_ % 10;
  req.url = &url_;
  req.header = &header_;
  req.body = this;
  // -1 stands for a length not known in advance; a request that states no length gets 0.
  if (parser_->chunked())
    req.content_length = -1;
  else
    req.content_length = static_cast<std::int64_t>(parser_->content_length().value_or(0));
  req.remote_addr = remote_;
  req.set_context(root.context());
  last_probe_ = Clock::now();  // no look at the socket in the handler's first moment
  try {
    config_.handler(response_, req);
  } catch (const std::exception& e) {
    if (config_.diagnostics)
      config_.diagnostics("http: panic serving " + remote_ + ": " + e.what());
    return false;
  } catch (...) {
    if (config_.diagnostics) config_.diagnostics("http: panic serving " + remote_);
    return false;
  }
  response_.finish();
  return true;
}

// Sends all that is queued, up to 64 pieces a call. A short send is normal: consume() drops what
// the kernel took, and the next round gathers from there. False means a send error or a wait that
// the deadline cancelled.
asio::awaitable<bool> Connection::write_answer() {
  set_deadline(write_deadline_);
  OutputQueue& out = response_.output();
  while (!out.empty()) {
    iovec iov[64];
    msghdr msg{};
    msg.msg_iov = iov;
    msg.msg_iovlen = static_cast<std::size_t>(out.gather(iov, 64));
    // MSG_NOSIGNAL makes a write to a closed peer fail with EPIPE instead of raising SIGPIPE,
    // which by default ends the process.
    ssize_t n = ::sendmsg(fd_, &msg, MSG_NOSIGNAL);
    if (n >= 0) {
      out.consume(static_cast<std::size_t>(n));
      continue;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN) co_return false;
    error_code ec;
    co_await socket_.async_wait(asio::socket_base::wait_write,
                                asio::redirect_error(asio::use_awaitable, ec));
    if (ec) co_return false;
  }
  co_return true;
}

asio::awaitable<bool> Connection::skip_body() {
  if (parser_->expect_continue && !sent_continue_) co_return false;  // the client holds it back
  set_deadline(read_deadline_);
  // From here on take() reports bytes as consumed without copying them, so no sink is needed.
  parser_->discard = true;
  std::size_t skipped = 0;
  while (!parser_->is_done()) {
    if (begin_ < end_) {
      error_code ec;
      std::size_t used = parser_->put(asio::const_buffer(buf_ + begin_, end_ - begin_), ec);
      begin_ += used;
      skipped += used;
      if (ec && ec != bhttp::error::need_more) co_return false;
      // The count includes chunk framing as well as data. At 262144 bytes skipping still goes on;
      // one more closes the connection.
      if (skipped > kMaxSkippedBody) co_return false;
      if (!ec) continue;
    }
    if (!make_room()) co_return false;
    if (co_await read_some() <= 0) co_return false;
  }
  body_done_ = true;
  co_return true;
}

// Answers a request that no handler gets to see. The run loop has not yet set a write deadline for
// it, so that happens here, and the response object lends its output queue to write_answer.
asio::awaitable<void> Connection::refuse(int status, std::string_view text) {
  std::string body = std::to_string(status) + " " + std::string(StatusText(status));
  if (!text.empty()) body += ": " + std::string(text);
  std::string out;
  wire::AppendStatusLine(out, status);
  wire::AppendField(out, "Content-Type", "text/plain; charset=utf-8");
  wire::AppendField(out, "Date", wire::Date());
  wire::AppendField(out, "Content-Length", std::to_string(body.size()));
  wire::AppendField(out, "Connection", "close");
  out += "\r\n";
  out += body;
  response_.start(ExchangeInfo{}, this);
  response_.output().append(out);
  write_deadline_ = after(config_.write_timeout);
  if (co_await write_answer()) co_await linger();
}

// Ending the sending side tells the client that the answer is complete; then input is read and
// dropped until the client closes too. The deadline is set once before the loop, so a client that
// keeps sending cannot stretch the wait.
asio::awaitable<void> Connection::linger() {
  ::shutdown(fd_, SHUT_WR);
  set_deadline(Clock::now() + kLingerTime);
  acquire_buffer();
  std::ptrdiff_t n = 1;
  while (n > 0) {
    // Drops what was read and gives read_some the whole buffer again.
    begin_ = end_ = 0;
    n = co_await read_some();
  }
  co_return;
}

void Connection::end_exchange() {
  parser_.reset();
  // Keep what belongs to the next request at the front of the buffer.
  if (begin_ > 0 && begin_ < end_) {
    // With begin_ at 100 and end_ at 130, the 30 bytes move to the front, and wait_for_request
    // finds them there and returns at once.
    std::memmove(buf_, buf_ + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  } else if (begin_ == end_) {
    begin_ = end_ = 0;
  }
}

// A buffer already held is left alone, along with any pipelined bytes in it. The raw pointer owns
// its array until release_buffer or make_room wraps it again.
void Connection::acquire_buffer() {
  if (buf_) return;
  if (!worker_.free_buffers.empty()) {
    buf_ = worker_.free_buffers.back().release();
    worker_.free_buffers.pop_back();
  } else {
    buf_ = new char[Worker::kReadBuffer];
  }
  cap_ = Worker::kReadBuffer;
  begin_ = end_ = 0;
}

// The swaps take over a pooled set, and the connection's own objects go away with the popped
// entry. With an empty pool the connection uses its own, and borrowed_ is set all the same so that
// they can join the pool later.
void Connection::borrow_storage() {
  if (borrowed_) return;
  borrowed_ = true;
  if (worker_.free_storage.empty()) return;
  ExchangeStorage& s = worker_.free_storage.back();
  std::swap(header_, s.request_header);
  std::swap(url_, s.url);
  response_.swap_storage(s.response);
  worker_.free_storage.pop_back();
}

void Connection::return_storage() {
  if (!borrowed_) return;
  borrowed_ = false;
  ExchangeStorage s;
  std::swap(header_, s.request_header);
  std::swap(url_, s.url);
  response_.swap_storage(s.response);
  if (worker_.free_storage.size() < Worker::kPooledBuffers) {
    // Cleared before pooling, so that nothing of this request shows up in the exchange that
    // borrows the set next. With a full pool, `s` is simply destroyed.
    s.request_header.clear();
    s.url.clear();
    s.response.header.clear();
    s.response.out.clear();
    worker_.free_storage.push_back(std::move(s));
  }
}

// When big_buf_ is set it owns the memory and buf_ merely points to it, so buf_ is cleared to keep
// the array from being freed twice. A grown buffer is freed; one of the standard size returns to
// the pool while there is space. Bytes not yet parsed are dropped.
void Connection::release_buffer() {
  if (big_buf_) {
    big_buf_.reset();
    buf_ = nullptr;
  }
  if (buf_) {
    std::unique_ptr<char[]> b(buf_);
    if (worker_.free_buffers.size() < Worker::kPooledBuffers)
      worker_.free_buffers.push_back(std::move(b));
    buf_ = nullptr;
  }
  cap_ = begin_ = end_ = 0;
}

// Makes sure that end_ is below cap_, or returns false. Shifting parsed bytes out comes before
// growing. As an example, 4000 bytes with a limit of 10000 grow to 8000, then to 10000, and then
// the call fails.
bool Connection::make_room() {
  if (end_ < cap_) return true;
  if (begin_ > 0) {
    std::memmove(buf_, buf_ + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
    return true;
  }
  if (cap_ >= config_.max_header_bytes) return false;
  std::size_t cap = std::min(cap_ * 2, config_.max_header_bytes);
  auto bigger = std::make_unique<char[]>(cap);
  // begin_ is zero here, so both offsets stay right for the new buffer.
  std::memcpy(bigger.get(), buf_, end_);
  // The first growth returns the standard buffer to the pool; later ones free the previous big
  // buffer through the assignment below.
  if (!big_buf_) {
    std::unique_ptr<char[]> b(buf_);
    if (worker_.free_buffers.size() < Worker::kPooledBuffers)
      worker_.free_buffers.push_back(std::move(b));
  }
  big_buf_ = std::move(bigger);
  buf_ = big_buf_.get();
  cap_ = cap;
  return true;
}

// Gives the number of bytes read, 0 when the client has ended its side, and -1 on an error or a
// cancelled wait. There must be room after end_: a recv for zero bytes also returns 0 and would
// look like a close.
asio::awaitable<std::ptrdiff_t> Connection::read_some() {
  while (true) {
    ssize_t n = ::recv(fd_, buf_ + end_, cap_ - end_, 0);
    if (n >= 0) {
      end_ += static_cast<std::size_t>(n);
      co_return n;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN) co_return -1;
    error_code ec;
    co_await socket_.async_wait(asio::socket_base::wait_read,
                                asio::redirect_error(asio::use_awaitable, ec));
    if (ec) co_return -1;
  }
}

// Say the timer is armed for second 10. Moving the deadline to 20 costs nothing, as the callback
// at 10 arms it again for 20; moving it to 5 arms it anew at once.
void Connection::set_deadline(Clock::time_point t) {
  deadline_ = t;
  // A later deadline is picked up when the armed timer fires; only an
  // earlier one needs the timer moved.
  if (t < armed_for_) arm(t);
}

void Connection::arm(Clock::time_point t) {
  armed_for_ = t;
  timer_.expires_at(t);
  // Moving the timer cancels the earlier wait, but a callback already queued can still arrive
  // without an error; its old number gives it away.
  std::uint64_t gen = ++timer_gen_;
  timer_.async_wait([self = shared_from_this(), gen](const error_code& ec) {
    if (gen != self->timer_gen_ || ec || self->finished_) return;
    self->armed_for_ = Clock::time_point::max();
    if (Clock::now() >= self->deadline_) {
      error_code ignored;
      // The pending wait then completes with an error, which the suspended coroutine takes as the
      // end of its read or write.
      self->socket_.cancel(ignored);
    } else if (self->deadline_ != Clock::time_point::max()) {
      self->arm(self->deadline_);
    }
  });
}

// The handler runs synchronously on the worker; waiting here for body bytes
// holds the worker. The site's handlers never read bodies.
bool Connection::wait_readable_blocking() {
  while (true) {
    int timeout = -1;
    if (read_deadline_ != Clock::time_point::max()) {
      // Rounded up, so that 0.3 ms left gives a poll of 1 ms and not one of zero. The cap below
      // keeps the value within an int.
      auto left = std::chrono::ceil<std::chrono::milliseconds>(read_deadline_ - Clock::now());
      if (left.count() <= 0) return false;
      timeout = static_cast<int>(std::min<long long>(left.count(), 1 << 30));
    }
    pollfd p{fd_, POLLIN, 0};
    int r = ::poll(&p, 1, timeout);
    // A hang-up or a socket error counts as readable too; the recv that follows reports it.
    if (r > 0) return true;
    if (r == 0) return false;
    if (errno != EINTR) return false;
  }
}

// Returns with at least one byte, the end of the body, or an error. The last bytes may come
// together with the end, and the call after that gives n = 0 without an error, as an empty buffer
// does.
base::Error Connection::read(std::span<char> buf, std::size_t& n) {
  n = 0;
  if (body_done_ || buf.empty()) return {};
  if (parser_->expect_continue && !sent_continue_) {
    // Set before sending, so that the interim answer is tried once at most. It belongs before the
    // final status, hence the test for a committed response.
    sent_continue_ = true;
    if (!response_.committed() && !send_blocking("HTTP/1.1 100 Continue\r\n\r\n"))
      return base::Error::Text("http: could not send 100 Continue");
  }
  RequestParser& p = *parser_;
  p.sink = buf.data();
  p.sink_cap = buf.size();
  p.sink_len = 0;
  p.discard = false;
  while (true) {
    if (begin_ < end_) {
      error_code ec;
      std::size_t used = p.put(asio::const_buffer(buf_ + begin_, end_ - begin_), ec);
      begin_ += used;
      if (ec && ec != bhttp::error::need_more) {
        // With the framing lost, the start of a next request cannot be found.
        response_.header().set("Connection", "close");
        return base::Error::Text("http: malformed request body");
      }
      if (p.is_done()) {
        body_done_ = true;
        break;
      }
      if (p.sink_len > 0) break;
      // Framing such as a chunk header can be consumed without yielding data, so parsing goes on
      // before the socket is waited for.
      if (!ec) continue;
    }
    if (!make_room()) return base::Error::Text("http: request body read failed");
    if (!wait_readable_blocking()) {
      response_.header().set("Connection", "close");
      return base::Error::Text("i/o timeout");
    }
    ssize_t got = ::recv(fd_, buf_ + end_, cap_ - end_, 0);
    if (got == 0) {
      response_.header().set("Connection", "close");
      return base::Error::Text("unexpected EOF");
    }
    // EAGAIN and EINTR add no bytes and lead back to the wait.
    if (got < 0 && errno != EAGAIN && errno != EINTR) {
      response_.header().set("Connection", "close");
      return base::Error(std::error_code(errno, std::system_category()));
    }
    if (got > 0) end_ += static_cast<std::size_t>(got);
  }
  n = p.sink_len;
  p.sink = nullptr;
  p.sink_cap = p.sink_len = 0;
  return {};
}

// The one-second limit applies to each wait for room, not to the whole call. After false, part of
// the bytes may already be out.
bool Connection::send_blocking(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      pollfd p{fd_, POLLOUT, 0};
      if (::poll(&p, 1, 1000) <= 0) return false;
      continue;
    }
    return false;
  }
  return true;
}

// Sends what the socket takes without waiting, so a handler is not held up by a slow client. What
// stays in `out` is left for write_answer.
base::Error Connection::send_now(OutputQueue& out) {
  while (!out.empty()) {
    iovec iov[64];
    msghdr msg{};
    msg.msg_iov = iov;
    msg.msg_iovlen = static_cast<std::size_t>(out.gather(iov, 64));
    ssize_t n = ::sendmsg(fd_, &msg, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n >= 0) {
      out.consume(static_cast<std::size_t>(n));
      continue;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN) return {};  // the rest goes out after the handler returns
    return base::Error(std::error_code(errno, std::system_category()));
  }
  return {};
}

// Tells whether the rest of the body already rules out another request. A client never told to
// continue may or may not send its body, so the bytes that follow could not be told apart from a
// new request.
bool Connection::must_close_for_body() {
  if (body_done_) return false;
  if (parser_->expect_continue && !sent_continue_) return true;
  if (parser_->chunked()) return false;  // unknown size: tried after the answer
  auto left = parser_->content_length_remaining();
  return !left || *left > kMaxSkippedBody;
}

// Whether the client has gone away: it closed or reset its end. Asked from
// the request context while a handler runs, so kept to one cheap look per
// millisecond, and none in a handler's first millisecond.
bool Connection::probe(void* arg) {
  auto* self = static_cast<Connection*>(arg);
  Clock::time_point now = Clock::now();
  if (now - self->last_probe_ < kProbeInterval) return false;
  // After a look at 5.0 ms, a question at 5.4 ms gets false without a system call, and one at 6.0
  // ms looks again.
  self->last_probe_ = now;
  pollfd p{self->fd_, POLLIN | POLLRDHUP, 0};
  if (::poll(&p, 1, 0) <= 0) return false;
  // Plain readable input does not count as gone: it may be body bytes or a pipelined request.
  return (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

}  // namespace http::detail
