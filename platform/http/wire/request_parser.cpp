#include "platform/http/wire/request_parser.h"

#include <algorithm>
#include <boost/beast/http/basic_parser.hpp>
#include <boost/beast/http/error.hpp>
#include <cstring>
#include <limits>

#include "platform/base/ascii.h"

namespace http {

namespace bhttp = boost::beast::http;
using boost::beast::error_code;
using bstring_view = boost::beast::string_view;

namespace {

std::string_view view(bstring_view s) {
  return {s.data(), s.size()};
}

bool valid_host(std::string_view h) {
  for (unsigned char c : h) {
    bool ok = base::ascii::IsAlnum(static_cast<char>(c)) ||
              std::string_view("-._~!$&'()*+,;=:[]%@").find(static_cast<char>(c)) !=
                  std::string_view::npos;
    if (!ok) return false;
  }
  return true;
}

// Whether the request line (up to the first line feed of `in`) ends in a
// well-formed "HTTP/x.y": a version other than the ones served here, which
// Beast refuses without saying why.
bool names_other_version(std::string_view in) {
  std::size_t eol = in.find('\n');
  if (eol == std::string_view::npos) return false;
  std::string_view line = in.substr(0, eol);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (line.size() < 8) return false;
  std::string_view v = line.substr(line.size() - 8);
  using base::ascii::IsDigit;
  // 1.0 and 1.1 are served: Beast refused the line for something else, such
  // as a bare LF at its end.
  if (v == "HTTP/1.0" || v == "HTTP/1.1") return false;
  return v.substr(0, 5) == "HTTP/" && IsDigit(v[5]) && v[6] == '.' && IsDigit(v[7]);
}

}  // namespace

// Beast's parser, whose hooks hand what it finds to the RequestParser. It
// cannot be reset, so each request gets a new one, made in place.
struct RequestParser::Impl {
  struct Hooks final : bhttp::basic_parser<true> {
    // A constructor rather than a member initializer, which clang will not
    // use for a class nested in one that is not yet complete.
    Hooks() : owner(nullptr) {}
    RequestParser* owner;  // set before each put: the owner may have moved

    void on_request_impl(bhttp::verb, bstring_view method, bstring_view target, int version,
                         error_code&) override {
      owner->method_.assign(method.data(), method.size());
      owner->target_.assign(target.data(), target.size());
      owner->version_ = version;
    }
    void on_response_impl(int, bstring_view, int, error_code&) override {}
    void on_field_impl(bhttp::field f, bstring_view name, bstring_view value,
                       error_code&) override {
      owner->on_field(static_cast<int>(f), view(name), view(value));
    }
    void on_header_impl(error_code& ec) override {
      owner->in_trailer_ = true;
      owner->refusal_ = owner->check_header(!is_done());
      if (owner->refusal_.status) ec = bhttp::error::bad_value;
    }
    void on_body_init_impl(const boost::optional<std::uint64_t>&, error_code&) override {}
    std::size_t on_body_impl(bstring_view body, error_code&) override {
      return owner->take(view(body));
    }
    void on_chunk_header_impl(std::uint64_t, bstring_view, error_code&) override {}
    std::size_t on_chunk_body_impl(std::uint64_t, bstring_view body, error_code&) override {
      return owner->take(view(body));
    }
    void on_finish_impl(error_code&) override {}
  };

  std::optional<Hooks> beast;

  void reset(std::size_t max_header_bytes) {
    beast.emplace();
    beast->header_limit(static_cast<std::uint32_t>(
        std::min<std::size_t>(max_header_bytes, std::numeric_limits<std::uint32_t>::max())));
    beast->body_limit(boost::none);
  }

  std::size_t put(RequestParser& owner, std::string_view in, error_code& ec) {
    beast->owner = &owner;
    return beast->put(boost::asio::const_buffer(in.data(), in.size()), ec);
  }
};

RequestParser::RequestParser() = default;
RequestParser::~RequestParser() = default;
RequestParser::RequestParser(RequestParser&&) noexcept = default;
RequestParser& RequestParser::operator=(RequestParser&&) noexcept = default;

void RequestParser::start(Header& header, std::size_t max_header_bytes) {
  if (!impl_) impl_ = std::make_unique<Impl>();
  impl_->reset(max_header_bytes);
  header_ = &header;
  header_->clear();
  max_header_bytes_ = max_header_bytes;
  header_bytes_ = 0;
  refusal_ = {};
  method_.clear();
  target_.clear();
  version_ = 11;
  expect_continue_ = false;
  in_trailer_ = false;
  hosts_ = 0;
  content_length_seen_ = false;
  transfer_encoding_seen_ = false;
  expect_field_ = -1;
  sink_ = nullptr;
  sink_cap_ = sink_len_ = 0;
}

RequestParser::Progress RequestParser::refuse(int status, std::string_view text) {
  refusal_ = {status, text};
  return Progress::Refused;
}

RequestParser::Progress RequestParser::parse_header(std::string_view in, std::size_t& used) {
  used = 0;
  while (true) {
    // Beast sees no more than the limit still allows, so where the bytes
    // were split never changes whether the header is too large.
    const std::size_t allowed = max_header_bytes_ - header_bytes_;
    const std::string_view piece = in.substr(used, allowed);
    error_code ec;
    const std::size_t n = impl_->put(*this, piece, ec);
    used += n;
    header_bytes_ += n;
    if (!ec) {
      if (impl_->beast->is_header_done()) return Progress::Done;
      if (n == 0) return Progress::NeedMore;
      continue;
    }
    if (ec == bhttp::error::need_more)
      return piece.size() == allowed ? refuse(431, "") : Progress::NeedMore;
    if (refusal_.status) return Progress::Refused;
    if (ec == bhttp::error::header_limit) return refuse(431, "");
    if (ec == bhttp::error::bad_version) {
      // Beast may judge the version before the line has ended; which answer
      // it gets waits for the whole line.
      if (piece.find('\n') == std::string_view::npos && piece.size() < allowed) {
        impl_->reset(max_header_bytes_);
        return Progress::NeedMore;
      }
      if (names_other_version(piece)) return refuse(505, "unsupported protocol version");
    }
    return refuse(400, "");
  }
}

void RequestParser::on_field(int f, std::string_view name, std::string_view value) {
  if (in_trailer_) return;  // trailers are not part of the request's header
  header_->add(name, value);
  switch (static_cast<bhttp::field>(f)) {
    case bhttp::field::host:
      ++hosts_;
      break;
    case bhttp::field::content_length:
      content_length_seen_ = true;
      break;
    case bhttp::field::transfer_encoding:
      transfer_encoding_seen_ = true;
      break;
    case bhttp::field::expect:
      if (expect_field_ < 0) expect_field_ = static_cast<int>(header_->size()) - 1;
      break;
    default:
      break;
  }
}

// The checks a careful server makes in front of its handlers (RFC 9112
// sections 3.2 and 6); Beast has already refused what its grammar does not
// allow, such as two different Content-Length values.
Refusal RequestParser::check_header(bool has_body) {
  const bool http11 = version_ >= 11;
  if (http11 && hosts_ == 0) return {400, "missing required Host header"};
  if (hosts_ > 1) return {400, "too many Host headers"};
  if (hosts_ == 1 && !valid_host(header_->get("Host"))) return {400, "malformed Host header"};

  if (transfer_encoding_seen_) {
    if (!http11) return {400, "Transfer-Encoding on HTTP/1.0"};
    if (content_length_seen_) return {400, "Transfer-Encoding together with Content-Length"};
    int codings = 0, chunked = 0;
    bool last_chunked = false;
    header_->each("Transfer-Encoding", [&](std::string_view list) {
      while (true) {
        std::size_t comma = list.find(',');
        std::string_view t = TrimOWS(list.substr(0, comma));
        if (!t.empty()) {
          ++codings;
          last_chunked = base::ascii::EqualFold(t, "chunked");
          if (last_chunked) ++chunked;
        }
        if (comma == std::string_view::npos) break;
        list.remove_prefix(comma + 1);
      }
    });
    if (!last_chunked || chunked > 1) return {400, "invalid Transfer-Encoding"};
    if (codings > 1) return {501, "unsupported transfer encoding"};
  }

  if (expect_field_ >= 0) {
    std::string_view expect = header_->begin()[expect_field_].value;
    if (!http11 || !base::ascii::EqualFold(expect, "100-continue")) return {417, ""};
    expect_continue_ = has_body;
  }
  return {};
}

std::size_t RequestParser::take(std::string_view body) {
  if (!sink_) return body.size();
  std::size_t n = std::min(body.size(), sink_cap_ - sink_len_);
  std::memcpy(sink_ + sink_len_, body.data(), n);
  sink_len_ += n;
  return n;
}

bool RequestParser::put_body(std::string_view in, std::size_t& used) {
  used = 0;
  while (!impl_->beast->is_done()) {
    error_code ec;
    std::size_t n = impl_->put(*this, in.substr(used), ec);
    used += n;
    if (ec == bhttp::error::need_more) return true;
    if (ec) return false;
    if (n == 0) return true;  // the sink is full
  }
  return true;
}

bool RequestParser::read_body(std::string_view in, std::span<char> out, std::size_t& used,
                              std::size_t& copied) {
  sink_ = out.data();
  sink_cap_ = out.size();
  sink_len_ = 0;
  bool ok = put_body(in, used);
  copied = sink_len_;
  sink_ = nullptr;
  sink_cap_ = sink_len_ = 0;
  return ok;
}

bool RequestParser::skip_body(std::string_view in, std::size_t& used) {
  return put_body(in, used);
}

bool RequestParser::keep_alive() const {
  return impl_->beast->keep_alive();
}

bool RequestParser::chunked() const {
  return impl_->beast->chunked();
}

std::optional<std::uint64_t> RequestParser::content_length() const {
  auto n = impl_->beast->content_length();
  return n ? std::optional<std::uint64_t>(*n) : std::nullopt;
}

std::optional<std::uint64_t> RequestParser::content_length_remaining() const {
  auto n = impl_->beast->content_length_remaining();
  return n ? std::optional<std::uint64_t>(*n) : std::nullopt;
}

bool RequestParser::done() const {
  return impl_ && impl_->beast && impl_->beast->is_done();
}

}  // namespace http
