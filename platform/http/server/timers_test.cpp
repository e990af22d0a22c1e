/*
 * Checks the timer heap against made-up times, with no real waiting: at() counts milliseconds from
 * the clock's zero, and each test passes its own `now`. One test compares random operations with a
 * sorted list, one checks the wait and its rounding, and one arms a timer from its own callback.
 */
#include "platform/http/server/timers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

namespace {

using http::detail::Clock;
using http::detail::Timer;
using http::detail::Timers;

Clock::time_point at(int ms) {
  return Clock::time_point() + std::chrono::milliseconds(ms);
}

// A timer that notes its number in `fired` when it fires.
struct Noted {
  Noted(int id, std::vector<int>& fired) : id(id), fired(fired) {}
  static void fire(void* self) {
    auto* n = static_cast<Noted*>(self);
    n->fired.push_back(n->id);
  }
  int id;
  std::vector<int>& fired;
  Timer timer{&Noted::fire, this};
};

// Timers armed, moved both ways and cancelled in a random order fire in the
// order of their last due times, each once, and the cancelled never.
TEST(Timers, FireInDueOrderAfterMovesAndCancels) {
  // A fixed seed, so that a failing round comes back the same on the next run.
  std::mt19937 rng(7);
  for (int round = 0; round < 50; ++round) {
    std::vector<int> fired;
    Timers timers;
    // Held by pointer, since the heap and each timer's owner pointer keep addresses that must not
    // move as the vector grows.
    std::vector<std::unique_ptr<Noted>> all;
    std::vector<int> due(64), cancelled(64, 0);
    for (int i = 0; i < 64; ++i) {
      all.push_back(std::make_unique<Noted>(i, fired));
      due[i] = static_cast<int>(rng() % 1000);
      timers.schedule(all[i]->timer, at(due[i]));
    }
    for (int step = 0; step < 200; ++step) {
      const int i = static_cast<int>(rng() % 64);
      // About one step in four cancels, at times a timer already cancelled, which must change
      // nothing. The other steps move an armed timer or arm a cancelled one again.
      if (rng() % 4 == 0) {
        timers.cancel(all[i]->timer);
        cancelled[i] = 1;
      } else {
        due[i] = static_cast<int>(rng() % 1000);
        timers.schedule(all[i]->timer, at(due[i]));
        cancelled[i] = 0;
      }
    }
    std::vector<int> want;
    for (int i = 0; i < 64; ++i)
      if (!cancelled[i]) want.push_back(i);
    std::stable_sort(want.begin(), want.end(), [&](int a, int b) { return due[a] < due[b]; });
    // Due times run from 0 to 999, so this one call must empty the heap.
    timers.fire_due(at(999));
    ASSERT_EQ(fired.size(), want.size()) << round;
    // Due times are compared rather than timer numbers, because the heap promises no order among
    // timers due at the same moment.
    for (std::size_t k = 0; k < want.size(); ++k)
      EXPECT_EQ(due[fired[k]], due[want[k]]) << "round " << round << ", timer " << k;
    EXPECT_TRUE(timers.empty());
    for (auto& n : all) EXPECT_FALSE(n->timer.armed());
  }
}

TEST(Timers, WaitIsUntilTheFirstDueRoundedUp) {
  std::vector<int> fired;
  Timers timers;
  EXPECT_EQ(timers.wait_ms(at(0)), -1) << "none armed: wait without end";
  Noted a(1, fired), b(2, fired);
  timers.schedule(a.timer, at(50));
  timers.schedule(b.timer, at(20));
  EXPECT_EQ(timers.wait_ms(at(0)), 20);
  // The wait is 20.001 ms here; cut down to 20, it would end before the timer is due.
  EXPECT_EQ(timers.wait_ms(at(0) - std::chrono::microseconds(1)), 21) << "never early";
  EXPECT_EQ(timers.wait_ms(at(30)), 0) << "one is late";
  timers.fire_due(at(30));
  EXPECT_EQ(fired, std::vector<int>{2});
  // The timer due at 20 has gone, which leaves the one due at 50: 50 - 30 = 20.
  EXPECT_EQ(timers.wait_ms(at(30)), 20);
}

// A timer that arms itself again as it fires waits for its new time.
TEST(Timers, FiredTimerMayArmItselfAgain) {
  struct Again {
    Timers* timers;
    int fired = 0;
    Timer timer{&Again::fire, this};
    static void fire(void* self) {
      auto* a = static_cast<Again*>(self);
      // Only the first firing arms it again. The new time, 100, lies past the 50 being fired, so
      // that fire_due() leaves it armed.
      if (++a->fired == 1) a->timers->schedule(a->timer, at(100));
    }
  };
  Timers timers;
  Again a{&timers};
  timers.schedule(a.timer, at(10));
  timers.fire_due(at(50));
  EXPECT_EQ(a.fired, 1);
  EXPECT_TRUE(a.timer.armed());
  // A timer due exactly at `now` counts as due.
  timers.fire_due(at(100));
  EXPECT_EQ(a.fired, 2);
  EXPECT_FALSE(a.timer.armed());
}

}  // namespace
