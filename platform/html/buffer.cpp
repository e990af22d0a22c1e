#include "platform/html/buffer.h"

#include <cstring>
#include <mutex>
#include <vector>

#include "platform/base/adaptive_mutex.h"

namespace html {

namespace {

// Enough idle buffers for a busy moment; more would only hold memory.
constexpr std::size_t kMaxIdle = 64;

class Pool {
 public:
  Pool() { idle_.reserve(kMaxIdle); }

  RenderBuffer* get(RenderBuffer* (*make)()) {
    {
      std::lock_guard lock(mu_);
      if (!idle_.empty()) {
        RenderBuffer* b = idle_.back();
        idle_.pop_back();
        return b;
      }
    }
    return make();
  }

  // False when the pool is full and the caller must drop the buffer.
  bool put(RenderBuffer* b) {
    std::lock_guard lock(mu_);
    if (idle_.size() == kMaxIdle) return false;
    idle_.push_back(b);
    return true;
  }

 private:
  base::AdaptiveMutex mu_;
  std::vector<RenderBuffer*> idle_;
};

Pool& pool() {
  static Pool* p = new Pool();  // never destroyed: renders may run while the process exits
  return *p;
}

}  // namespace

base::Error RenderBuffer::drain() {
  base::Error err = target_->write({area_, pending_});
  pending_ = 0;
  if (err) err_ = err;
  return err;
}

base::Error RenderBuffer::write(std::string_view data) {
  if (err_) return err_;
  while (data.size() > kSize - pending_) {
    const std::size_t room = kSize - pending_;
    std::memcpy(area_ + pending_, data.data(), room);
    pending_ = kSize;
    data.remove_prefix(room);
    if (base::Error err = drain()) return err;
  }
  std::memcpy(area_ + pending_, data.data(), data.size());
  pending_ += data.size();
  return {};
}

base::Error RenderBuffer::flush() {
  if (err_) return err_;
  if (pending_ == 0) return {};
  return drain();
}

BufferLease::BufferLease(base::Writer& w) {
  if (auto* outer = dynamic_cast<RenderBuffer*>(&w)) {
    buf_ = outer;
    owned_ = false;
    return;
  }
  buf_ = pool().get([] { return new RenderBuffer(); });
  buf_->target_ = &w;
  buf_->pending_ = 0;
  buf_->err_ = {};
  owned_ = true;
}

BufferLease::~BufferLease() {
  if (owned_) giveBack();
}

void BufferLease::giveBack() {
  owned_ = false;
  buf_->target_ = nullptr;
  buf_->pending_ = 0;
  buf_->err_ = {};
  if (!pool().put(buf_)) delete buf_;
}

base::Error BufferLease::release(base::Error err) {
  if (!owned_) return err;
  base::Error flushed = buf_->flush();
  if (!flushed) flushed = buf_->target_->flush();
  giveBack();
  return err ? err : flushed;
}

}  // namespace html
