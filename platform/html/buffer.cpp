#include "platform/html/buffer.h"

#include <cstring>
#include <mutex>
#include <typeinfo>
#include <vector>

#include "platform/base/adaptive_mutex.h"
#include "platform/base/html_escape.h"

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
  // Keeps the buffer of a thread that ends, however many are idle.
  void keep(RenderBuffer* b) {
    std::lock_guard lock(mu_);
    idle_.push_back(b);
  }

 private:
  base::AdaptiveMutex mu_;
  std::vector<RenderBuffer*> idle_;
};

Pool& pool() {
  static Pool* p = new Pool();  // never destroyed: renders may run while the process exits
  return *p;
}

// A few buffers kept by each thread in front of the pool, so that a thread
// rendering one page after another takes no lock.
class ThreadCache {
 public:
  static constexpr std::size_t kKept = 2;

  RenderBuffer* get() { return count_ ? kept_[--count_] : nullptr; }
  bool put(RenderBuffer* b) {
    if (count_ == kKept) return false;
    kept_[count_++] = b;
    return true;
  }
  ~ThreadCache() {
    while (count_) pool().keep(kept_[--count_]);
  }

 private:
  RenderBuffer* kept_[kKept];
  std::size_t count_ = 0;
};

thread_local ThreadCache cache;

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

base::Error RenderBuffer::write_escaped(std::string_view s) {
  base::Error err;
  base::EachHTMLEscapedPiece(s, [&](std::string_view piece) {
    if (append(piece)) return true;
    err = write(piece);
    return !err;
  });
  return err;
}

base::Error RenderBuffer::flush() {
  if (err_) return err_;
  if (pending_ == 0) return {};
  return drain();
}

BufferLease::BufferLease(base::Writer& w) {
  // RenderBuffer is final: a type test is enough, and cheaper than a cast.
  if (typeid(w) == typeid(RenderBuffer)) {
    buf_ = static_cast<RenderBuffer*>(&w);
    owned_ = false;
    return;
  }
  buf_ = cache.get();
  if (!buf_) buf_ = pool().get([] { return new RenderBuffer(); });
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
  if (!cache.put(buf_) && !pool().put(buf_)) delete buf_;
}

base::Error BufferLease::release(base::Error err) {
  if (!owned_) return err;
  base::Error flushed = buf_->flush();
  if (!flushed) flushed = buf_->target_->flush();
  giveBack();
  return err ? err : flushed;
}

}  // namespace html
