#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

#include "platform/base/error.h"
#include "platform/base/writer.h"

namespace html {

// The output buffer of one render, placed in front of the writer of the
// outermost component. Its 4096-byte area comes with the object, and objects
// are recycled through a process-wide pool, so a render allocates nothing here.
class RenderBuffer final : public base::Writer {
 public:
  static constexpr std::size_t kSize = 4096;

  // Appends to the area; whenever it is full its 4096 bytes go to the target.
  // After the first failure of the target, that error is returned by this and
  // every later write and flush, and no more bytes reach the target.
  base::Error write(std::string_view data) override;
  // The common case of write, inline: appends `data` when it fits in the
  // area and no error came before; false leaves it to write().
  bool append(std::string_view data) {
    if (err_ || data.size() > kSize - pending_) return false;
    std::memcpy(area_ + pending_, data.data(), data.size());
    pending_ += data.size();
    return true;
  }
  // Appends the HTML escaping of `s` (escape.h), by the same fast path.
  base::Error write_escaped(std::string_view s);
  // Passes the pending bytes to the target (without pushing the target on).
  base::Error flush() override;

 private:
  friend class BufferLease;
  RenderBuffer() = default;
  ~RenderBuffer() = default;
  base::Error drain();

  base::Writer* target_ = nullptr;
  std::size_t pending_ = 0;
  base::Error err_;
  char area_[kSize];
};

// The render buffer of one template body. When the writer is itself a render
// buffer, the body is nested and uses it as it is; otherwise the lease takes a
// buffer from the pool, points it at the writer, and must release it.
class BufferLease {
 public:
  explicit BufferLease(base::Writer& w);
  BufferLease(const BufferLease&) = delete;
  BufferLease& operator=(const BufferLease&) = delete;
  // Returns a buffer that was not released to the pool, unflushed.
  ~BufferLease();

  RenderBuffer& buffer() const { return *buf_; }
  bool owned() const { return owned_; }

  // `err` is the body's own result. The owner flushes the buffer, pushes the
  // target on when that worked and returns the buffer to the pool. Returns
  // `err` when set, else the error of the release.
  base::Error release(base::Error err);

 private:
  void giveBack();
  RenderBuffer* buf_;
  bool owned_;
};

}  // namespace html
