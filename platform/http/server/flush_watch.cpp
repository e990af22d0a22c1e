#include "platform/http/server/flush_watch.h"

#include <chrono>

#include "platform/http/server/socket.h"

namespace http::detail {

namespace {

// How often the watch looks while offers come. An offer still in place at
// two looks in a row has waited at least this long, and is sent.
constexpr auto kLookInterval = std::chrono::milliseconds(1);
// Looks without a new offer before the watch goes to sleep.
constexpr int kQuietLooks = 100;

}  // namespace

void FlushSlot::offer(ResponseSerializer::Transport& transport, OutputQueue& out) {
  transport_ = &transport;
  out_ = &out;
  ++offers_;
  // Sequentially consistent with the watch's asleep_ store and its look at
  // the slots: either the watch sees this offer, or this sees it asleep.
  state_.store(offers_ << 2 | kOffered);
  if (watch_ && watch_->asleep_.load()) watch_->wake();
}

base::Error FlushSlot::take_back() {
  std::uint64_t s = offers_ << 2 | kOffered;
  if (state_.compare_exchange_strong(s, offers_ << 2 | kIdle, std::memory_order_acquire,
                                     std::memory_order_acquire))
    return {};
  // The watch has taken it: wait out its send, a few microseconds.
  while ((s & kPhase) != kSent) {
    std::this_thread::yield();
    s = state_.load(std::memory_order_acquire);
  }
  state_.store(offers_ << 2 | kIdle, std::memory_order_relaxed);
  base::Error err = std::move(sent_);
  sent_ = {};
  return err;
}

void FlushSlot::send(std::uint64_t offered) {
  const std::uint64_t base = offered & ~kPhase;
  if (!state_.compare_exchange_strong(offered, base | kSending, std::memory_order_acquire,
                                      std::memory_order_relaxed))
    return;  // taken back meanwhile
  sent_ = transport_->send_now(*out_);
  state_.store(base | kSent, std::memory_order_release);
}

FlushWatch::FlushWatch(std::vector<FlushSlot*> slots) : slots_(std::move(slots)) {
  for (FlushSlot* s : slots_) s->watch_ = this;
  thread_ = std::thread([this] {
    BlockSigpipe();  // it sends, like the workers
    run();
  });
}

FlushWatch::~FlushWatch() {
  {
    std::lock_guard lock(mu_);
    stop_ = true;
  }
  cv_.notify_one();
  thread_.join();
  for (FlushSlot* s : slots_) s->watch_ = nullptr;
}

bool FlushWatch::any_offered() const {
  for (const FlushSlot* s : slots_)
    if ((s->state_.load() & FlushSlot::kPhase) == FlushSlot::kOffered) return true;
  return false;
}

void FlushWatch::wake() {
  if (!asleep_.exchange(false)) return;  // someone else woke it
  {
    std::lock_guard lock(mu_);
    woken_ = true;
  }
  cv_.notify_one();
}

void FlushWatch::run() {
  std::vector<std::uint64_t> last(slots_.size(), 0);
  int quiet = 0;
  std::unique_lock lock(mu_);
  while (!stop_) {
    lock.unlock();
    bool offers_came = false;
    for (std::size_t i = 0; i < slots_.size(); ++i) {
      const std::uint64_t s = slots_[i]->state_.load(std::memory_order_acquire);
      if ((s >> 2) != (last[i] >> 2)) offers_came = true;
      if ((s & FlushSlot::kPhase) == FlushSlot::kOffered && s == last[i]) slots_[i]->send(s);
      last[i] = s;
    }
    quiet = offers_came ? 0 : quiet + 1;
    lock.lock();
    if (quiet < kQuietLooks) {
      cv_.wait_for(lock, kLookInterval, [this] { return stop_; });
      continue;
    }
    // Asleep until an offer wakes it.
    asleep_.store(true);
    lock.unlock();
    const bool offered = any_offered();
    lock.lock();
    if (offered) {
      asleep_.store(false);
    } else {
      cv_.wait(lock, [this] { return woken_ || stop_; });
    }
    woken_ = false;
    quiet = 0;
  }
}

}  // namespace http::detail
