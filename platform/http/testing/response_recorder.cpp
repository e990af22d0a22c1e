/*
 * Records a response in memory: each way of answering first goes through commit, which fixes the
 * status and a copy of the header fields, and body and counts are then kept for the test to read.
 */
#include "platform/http/testing/response_recorder.h"

#include "platform/http/sniff.h"
#include "platform/http/status.h"

namespace http {

void ResponseRecorder::commit(int status) {
  // 0 means not committed; the first status wins.
  if (status_) return;
  status_ = status;
  committed_ = header_;
}

void ResponseRecorder::write_header(int status) {
  commit(status);
}

base::Error ResponseRecorder::write(std::string_view data) {
  commit(200);
  if (fail_) {
    // With a limit of 5 and 3 bytes stored, a 4-byte write keeps 2 and returns the error.
    std::size_t room = body_.size() < fail_after_ ? fail_after_ - body_.size() : 0;
    if (data.size() > room) {
      body_.append(data.substr(0, room));
      return fail_;
    }
  }
  if (!sniffed_ && !data.empty()) {
    sniffed_ = true;
    if (!committed_.has("Content-Type") && BodyAllowedForStatus(status_))
      committed_.set("Content-Type", DetectContentType(data.substr(0, 512)));
  }
  body_.append(data);
  return {};
}

base::Error ResponseRecorder::write_static(std::string_view data) {
  ++static_writes_;
  return write(data);
}

base::Error ResponseRecorder::flush() {
  commit(200);
  if (fail_ && body_.size() >= fail_after_) return fail_;
  ++flushes_;
  return {};
}

void ResponseRecorder::fail_after(std::size_t bytes, base::Error err) {
  fail_after_ = bytes;
  fail_ = std::move(err);
}

}  // namespace http
