#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace http::detail {

using Clock = std::chrono::steady_clock;

// A deadline that its loop's Timers fire once: fire(owner). It belongs to
// its owner, which embeds it.
class Timer {
 public:
  using Fire = void (*)(void* owner);
  Timer(Fire fire, void* owner) : fire_(fire), owner_(owner) {}
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;

  bool armed() const { return slot_ != kNone; }
  Clock::time_point due() const { return due_; }

 private:
  friend class Timers;
  static constexpr std::size_t kNone = SIZE_MAX;
  Clock::time_point due_{};
  std::size_t slot_ = kNone;  // its place in the heap
  Fire fire_;
  void* owner_;
};

// The timers of one event loop: a binary heap by due time, so that arming,
// moving and cancelling cost O(log n) and the loop learns how long it may
// wait from the front. Touched by the loop's thread only.
class Timers {
 public:
  // Arms `t` for `due`, or moves it there when it is armed.
  void schedule(Timer& t, Clock::time_point due);
  void cancel(Timer& t);
  bool empty() const { return heap_.empty(); }
  // Milliseconds until the first timer is due, rounded up; -1 with none.
  int wait_ms(Clock::time_point now) const;
  // Fires, in order, the timers due at `now`; a fired timer is disarmed
  // first, so that it may arm itself again.
  void fire_due(Clock::time_point now);

 private:
  void place(std::size_t i, Timer* t);
  void sift_up(std::size_t i);
  void sift_down(std::size_t i);

  std::vector<Timer*> heap_;
};

}  // namespace http::detail
