/*
 * Checks how the budget is sized below, at and above its cap, then its accounting, first on one
 * thread and then with four racing.
 */
#include "platform/http/server/head_budget.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using http::HeadBudget;

TEST(HeadBudget, IsASixteenthOfTheMemoryAndAtMost64MiB) {
  constexpr std::uint64_t MiB = 1 << 20;
  EXPECT_EQ(HeadBudget::For(512 * MiB), 32 * MiB);
  EXPECT_EQ(HeadBudget::For(1024 * MiB), 64 * MiB);
  EXPECT_EQ(HeadBudget::For(24 * 1024 * MiB), 64 * MiB);
  EXPECT_EQ(HeadBudget::For(0), 64 * MiB) << "memory not known";
  EXPECT_GT(HeadBudget::Process().limit(), 0u);
  EXPECT_LE(HeadBudget::Process().limit(), 64 * MiB);
}

TEST(HeadBudget, NeverHandsOutMoreThanItsLimit) {
  HeadBudget b(100);
  EXPECT_TRUE(b.take(60));
  EXPECT_FALSE(b.take(41)) << "only 40 are left";
  EXPECT_EQ(b.used(), 60u) << "a refused take takes nothing";
  EXPECT_TRUE(b.take(40));
  b.give(100);
  EXPECT_EQ(b.used(), 0u);

  // Threads racing for it never hold more than the limit together.
  HeadBudget shared(10);
  std::atomic<int> held{0}, worst{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 20000; ++i) {
        if (!shared.take(3)) continue;
        int now = held.fetch_add(3) + 3;
        int w = worst.load();
        while (now > w && !worst.compare_exchange_weak(w, now)) {
        }
        // Lowered before the budget gets the bytes back: in the other order another thread could
        // take them first, and held would exceed what was really lent.
        held.fetch_sub(3);
        shared.give(3);
      }
    });
  for (auto& t : threads) t.join();
  // Three takes of 3 fit in 10 and make 9; a fourth would need 12.
  EXPECT_LE(worst.load(), 9);
  EXPECT_EQ(shared.used(), 0u);
}

}  // namespace
