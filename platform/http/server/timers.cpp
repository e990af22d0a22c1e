/*
 * Keeps armed timers in an array heap, where the children of slot i are 2i+1 and 2i+2 and no timer
 * is due before its parent. Every move goes through place(), which also writes the slot into the
 * timer, so that schedule() and cancel() find it without a search.
 */
#include "platform/http/server/timers.h"

#include <limits>

namespace http::detail {

void Timers::place(std::size_t i, Timer* t) {
  heap_[i] = t;
  t->slot_ = i;
}

void Timers::sift_up(std::size_t i) {
  Timer* t = heap_[i];
  while (i > 0) {
    const std::size_t parent = (i - 1) / 2;
    if (heap_[parent]->due_ <= t->due_) break;
    place(i, heap_[parent]);
    i = parent;
  }
  place(i, t);
}

void Timers::sift_down(std::size_t i) {
  Timer* t = heap_[i];
  const std::size_t n = heap_.size();
  while (true) {
    std::size_t child = 2 * i + 1;
    if (child >= n) break;
    if (child + 1 < n && heap_[child + 1]->due_ < heap_[child]->due_) ++child;
    if (t->due_ <= heap_[child]->due_) break;
    place(i, heap_[child]);
    i = child;
  }
  place(i, t);
}

void Timers::schedule(Timer& t, Clock::time_point due) {
  if (!t.armed()) {
    t.due_ = due;
    heap_.push_back(&t);
    t.slot_ = heap_.size() - 1;
    sift_up(t.slot_);
    return;
  }
  const bool earlier = due < t.due_;
  t.due_ = due;
  if (earlier)
    sift_up(t.slot_);
  else
    sift_down(t.slot_);
}

void Timers::cancel(Timer& t) {
  if (!t.armed()) return;
  // The last timer fills the hole. It may come from another branch, so it can belong lower or
  // higher: with dues 1, 10, 2, 11, 12, 3, 4, cancelling 11 puts 4 under 10, and it must rise.
  const std::size_t i = t.slot_;
  t.slot_ = Timer::kNone;
  Timer* last = heap_.back();
  heap_.pop_back();
  if (last == &t) return;
  place(i, last);
  sift_down(i);
  sift_up(last->slot_);
}

int Timers::wait_ms(Clock::time_point now) const {
  if (heap_.empty()) return -1;
  const Clock::time_point due = heap_.front()->due_;
  if (due <= now) return 0;
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(due - now).count();
  return ms > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max()
                                              : static_cast<int>(ms);
}

void Timers::fire_due(Clock::time_point now) {
  // The front is read afresh each time, since a callback may arm or cancel timers. One that arms
  // itself for `now` or earlier fires again in this call.
  while (!heap_.empty() && heap_.front()->due_ <= now) {
    Timer* t = heap_.front();
    cancel(*t);
    t->fire_(t->owner_);
  }
}

}  // namespace http::detail
