#include "platform/http/wire/response_serializer.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "platform/fs/sealed_copy.h"
#include "platform/http/sniff.h"
#include "platform/http/status.h"
#include "platform/http/wire/head_format.h"

namespace http {

namespace {

const base::Error& body_not_allowed() {
  static const base::Error e =
      base::Error::Text("http: request method or response status code does not allow body");
  return e;
}

const base::Error& wrote_too_much() {
  static const base::Error e =
      base::Error::Text("http: wrote more than the declared Content-Length");
  return e;
}

bool parse_length(std::string_view v, std::int64_t& out) {
  if (v.empty()) return false;
  for (char c : v)
    if (c < '0' || c > '9') return false;
  auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), out);
  return ec == std::errc() && p == v.data() + v.size();
}

void SetLength(Header& h, std::int64_t n) {
  char num[24];
  auto [p, ec] = std::to_chars(num, num + sizeof num, n);
  h.set("Content-Length", std::string_view(num, p - num));
}

}  // namespace

void ResponseSerializer::start(const ExchangeInfo& info, Transport* transport) {
  take_back();
  info_ = info;
  transport_ = transport;
  header_.clear();
  status_ = 0;
  committed_ = flushed_ = close_ = plain_head_ = false;
  framing_ = Framing::Undecided;
  declared_ = -1;
  written_ = 0;
  staged_.clear();
  out_.clear();
  broken_ = {};
}

void ResponseSerializer::write_header(int status) {
  if (status_) return;
  // An interim status as the only status line would leave the client waiting
  // for the final one; this writer sends no interim answers.
  if (status >= 100 && status <= 199) return;
  if (status < 100 || status > 999) status = 500;
  status_ = status;
  std::int64_t n;
  if (parse_length(header_.get("Content-Length"), n)) declared_ = n;
}

base::Error ResponseSerializer::check_write(std::size_t n) {
  if (broken_) return broken_;
  if (!status_) write_header(200);
  if (!BodyAllowedForStatus(status_)) return body_not_allowed();
  if (declared_ >= 0 && written_ + static_cast<std::int64_t>(n) > declared_)
    return wrote_too_much();
  written_ += static_cast<std::int64_t>(n);
  return {};
}

base::Error ResponseSerializer::write(std::string_view data) {
  if (auto err = check_write(data.size())) return err;
  if (info_.head) {
    // Nothing is sent, but the first bytes still decide the Content-Type.
    if (!committed_ && staged_.size() < 512) staged_.append(data.substr(0, 512 - staged_.size()));
    return {};
  }
  stage(data);
  return broken_;
}

base::Error ResponseSerializer::write_static(std::string_view data) {
  if (info_.head || (!committed_ && staged_.size() + data.size() <= kBufferSize))
    return write(data);
  if (auto err = check_write(data.size())) return err;
  take_back();
  commit(false, data);
  emit_staged();
  emit(data, true);
  if (out_.size() >= 4 * kBufferSize) return send_now();
  return {};
}

base::Error ResponseSerializer::write_file(const fs::Node& file, std::size_t offset,
                                           std::size_t length) {
  const std::string_view data = file.data.substr(offset, length);
  const int fd = file.sealed ? file.sealed->fd() : -1;
  const std::int64_t at =
      file.sealed ? file.sealed->offset() + static_cast<std::int64_t>(offset) : 0;
  if (fd < 0 || info_.head || (!committed_ && staged_.size() + data.size() <= kBufferSize))
    return write_static(data);
  if (auto err = check_write(data.size())) return err;
  take_back();
  if (!committed_ && staged_.empty() && written_ == declared_ && data.size() == file.size()) {
    // The whole file is the whole body: behind the usual head of its answer,
    // the worker's copy of head and file sends both in one call.
    make_head(false, data);
    HeadedCopy::Ref copy;
    if (plain_head_ && !out_.holds_copy()) copy = HeadedCopy::For(file, head_, date_);
    if (copy) {
      out_.append_headed_file(head_, data, std::move(copy));
    } else {
      out_.append(head_);
      emit(data, true, fd, at);
    }
  } else {
    commit(false, data);
    emit_staged();
    emit(data, true, fd, at);
  }
  if (out_.size() >= 4 * kBufferSize) return send_now();
  return {};
}

void ResponseSerializer::stage(std::string_view data) {
  if (staged_.size() + data.size() <= kBufferSize) {
    staged_.append(data);
    return;
  }
  take_back();
  commit(false, data);
  emit_staged();
  if (data.size() <= kBufferSize)
    staged_.append(data);
  else
    emit(data, false);
  // Don't let a long answer pile up in memory while the socket could take it.
  if (out_.size() >= 16 * kBufferSize) send_now();
}

base::Error ResponseSerializer::flush() {
  take_back();
  if (broken_) return broken_;
  if (!status_) write_header(200);
  commit(false);
  emit_staged();
  flushed_ = true;
  if (!out_.empty()) {
    transport_->hand_off(out_);
    handed_off_ = true;
  }
  return {};
}

void ResponseSerializer::take_back() {
  if (!handed_off_) return;
  handed_off_ = false;
  base::Error err = transport_->take_back();
  if (err && !broken_) broken_ = err;
}

base::Error ResponseSerializer::send_now() {
  if (broken_ || out_.empty()) return broken_;
  broken_ = transport_->send_now(out_);
  return broken_;
}

void ResponseSerializer::finish() {
  take_back();
  if (!status_) write_header(200);
  commit(true);
  emit_staged();
  if (framing_ == Framing::Chunked) out_.append("0\r\n\r\n");
  // A body shorter than its declared length leaves the client waiting for
  // bytes that never come; closing tells it the answer ended.
  if (framing_ == Framing::Length && !info_.head && written_ < declared_) close_ = true;
}

void ResponseSerializer::refuse(int status, std::string_view text, Transport* transport,
                                std::string_view retry_after) {
  ExchangeInfo info;
  info.keep_alive = false;
  start(info, transport);
  char code[8];
  char* code_end = std::to_chars(code, code + sizeof code - 1, status).ptr;
  *code_end++ = ' ';
  const std::string_view lead(code, code_end - code), reason = StatusText(status);
  const std::size_t length = lead.size() + reason.size() + (text.empty() ? 0 : 2 + text.size());
  char num[24];
  char* num_end = std::to_chars(num, num + sizeof num, length).ptr;
  // A refusal's fields keep their order: Content-Type, Date, Content-Length,
  // Retry-After when given, then Connection, which commit adds.
  header_.set("Content-Type", "text/plain; charset=utf-8");
  header_.set("Date", wire::Date());
  header_.set("Content-Length", std::string_view(num, num_end - num));
  if (!retry_after.empty()) header_.set("Retry-After", retry_after);
  write_header(status);
  write(lead);
  write(reason);
  if (!text.empty()) {
    write(": ");
    write(text);
  }
  finish();
}

void ResponseSerializer::emit_staged() {
  if (staged_.empty()) return;
  emit(staged_, false);
  staged_.clear();
}

void ResponseSerializer::emit(std::string_view data, bool is_static, int fd, std::int64_t offset) {
  if (data.empty() || info_.head || framing_ == Framing::None) return;
  if (framing_ == Framing::Chunked) {
    char hex[24];
    auto [p, ec] = std::to_chars(hex, hex + 16, data.size(), 16);
    *p++ = '\r';
    *p++ = '\n';
    out_.append(std::string_view(hex, p - hex));
  }
  if (fd >= 0)
    out_.append_file(data, fd, offset);
  else if (is_static)
    out_.append_static(data);
  else
    out_.append(data);
  if (framing_ == Framing::Chunked) out_.append("\r\n");
}

void ResponseSerializer::commit(bool final, std::string_view next) {
  if (committed_) return;
  make_head(final, next);
  out_.append(head_);
}

// Decides the framing and makes the head in head_.
void ResponseSerializer::make_head(bool final, std::string_view next) {
  committed_ = true;
  Header& h = header_;
  const bool body_allowed = BodyAllowedForStatus(status_);

  if (body_allowed && (!staged_.empty() || !next.empty()) && !h.has("Content-Type")) {
    // The body's first bytes, some of which may come in the write that commits.
    char first[512];
    std::string_view sniffed = std::string_view(staged_).substr(0, sizeof first);
    if (sniffed.size() < sizeof first && !next.empty()) {
      const std::size_t more = std::min(next.size(), sizeof first - sniffed.size());
      std::memcpy(first, sniffed.data(), sniffed.size());
      std::memcpy(first + sniffed.size(), next.data(), more);
      sniffed = std::string_view(first, sniffed.size() + more);
    }
    h.set("Content-Type", DetectContentType(sniffed));
  }

  // The server owns the framing headers.
  h.del("Transfer-Encoding");
  if (!body_allowed) {
    framing_ = Framing::None;
    // A 304 may carry the length of its 200, when it is a valid one.
    if (status_ == 304 && declared_ >= 0)
      SetLength(h, declared_);
    else
      h.del("Content-Length");
  } else if (declared_ >= 0) {
    framing_ = Framing::Length;
    // One field, with the length the writes are held to, whatever the
    // handler did to the map's since write_header read it.
    SetLength(h, declared_);
  } else {
    h.del("Content-Length");
    if (final && !flushed_ && (!info_.head || written_ > 0)) {
      framing_ = Framing::Length;
      declared_ = written_;
      SetLength(h, written_);
    } else if (info_.head) {
      framing_ = Framing::None;
    } else if (info_.http11) {
      framing_ = Framing::Chunked;
      h.set("Transfer-Encoding", "chunked");
    } else {
      framing_ = Framing::UntilClose;
      close_ = true;
    }
  }

  if (!info_.keep_alive || HasToken(h.get("Connection"), "close") ||
      (transport_ && transport_->must_close()))
    close_ = true;
  if (close_) {
    h.del("Connection");
    if (info_.http11) h.set("Connection", "close");
  } else if (info_.keep_alive_10) {
    h.set("Connection", "keep-alive");
  }
  // The usual head of a file's answer, which differs from the next one's
  // only in its Date, once a second.
  plain_head_ =
      status_ == 200 && info_.http11 && !close_ && framing_ == Framing::Length && !h.has("Date");
  if (plain_head_) {
    date_ = wire::Date();
    h.set("Date", date_);
  } else if (!h.has("Date")) {
    h.set("Date", wire::Date());
  }

  head_.clear();
  wire::AppendStatusLine(head_, status_, info_.http11);
  for (const Header::Field& f : h)
    if (wire::ValidFieldName(f.name)) wire::AppendField(head_, f.name, f.value);
  head_.append("\r\n");
}

}  // namespace http
