/*
 * Drives ReadBuffer without a socket: fill() plays a read that uses all the space offered, so the
 * next make_room() has to move bytes, grow or fail. The budget sums are exact for pages of 4096
 * bytes, since charges are rounded up to whole pages.
 */
#include "platform/http/server/read_buffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using http::HeadBudget;
using http::detail::ReadBuffer;

void fill(ReadBuffer& b, char c) {
  std::span<char> s = b.space();
  std::memset(s.data(), c, s.size());
  b.commit(s.size());
}

TEST(ReadBuffer, MakesRoomByMovingUnparsedBytesThenByGrowingToItsLimit) {
  ReadBuffer::Pool pool;
  HeadBudget budget(1 << 20);
  // Not a power of two times kSize, so the second doubling, from 8192 to 16384, is cut to 12288.
  ReadBuffer b(pool, budget, 3 * ReadBuffer::kSize);
  b.acquire();
  ASSERT_EQ(b.space().size(), ReadBuffer::kSize);
  fill(b, 'a');
  // Two bytes stay unparsed at the very end, so room can be made by moving them, without growing.
  b.consume(ReadBuffer::kSize - 2);
  ASSERT_TRUE(b.make_room());
  EXPECT_EQ(b.data(), "aa") << "the unparsed bytes stay, at the front";
  EXPECT_EQ(b.space().size(), ReadBuffer::kSize - 2);

  fill(b, 'b');
  ASSERT_TRUE(b.make_room()) << "nothing parsed: the buffer grows";
  EXPECT_EQ(b.data(), "aa" + std::string(ReadBuffer::kSize - 2, 'b'));
  EXPECT_EQ(b.space().size(), ReadBuffer::kSize);
  EXPECT_EQ(pool.size(), 1u) << "the lent buffer went back when the buffer grew";
  fill(b, 'c');
  ASSERT_TRUE(b.make_room());
  EXPECT_EQ(b.space().size(), ReadBuffer::kSize) << "grown to the limit, not past it";
  fill(b, 'd');
  EXPECT_FALSE(b.make_room());
  EXPECT_EQ(b.data().size(), 3 * ReadBuffer::kSize);

  b.release();
  EXPECT_FALSE(b.held());
  // That one is the buffer lent at first, returned when the pages replaced it.
  EXPECT_EQ(pool.size(), 1u) << "a grown buffer is freed, not pooled";
}

// Growing takes from the budget what the grown buffer holds, and gives it
// back when released; past the budget the buffer stays as it is.
TEST(ReadBuffer, GrowsOnlyAsTheBudgetAllows) {
  ReadBuffer::Pool pool;
  // Enough for both buffers to grow to four times kSize, and nothing beyond.
  HeadBudget budget(8 * ReadBuffer::kSize);
  ReadBuffer a(pool, budget, 1 << 20), b(pool, budget, 1 << 20);
  a.acquire();
  b.acquire();
  fill(a, 'a');
  ASSERT_TRUE(a.make_room());
  EXPECT_EQ(budget.used(), 2 * ReadBuffer::kSize);
  // The buffer now holds 8192 bytes; growing to 16384 charges only the 8192 that are new.
  fill(a, 'a');
  ASSERT_TRUE(a.make_room());
  EXPECT_EQ(budget.used(), 4 * ReadBuffer::kSize) << "charged for what it grew to, once";
  EXPECT_EQ(a.data(), std::string(2 * ReadBuffer::kSize, 'a'));

  fill(b, 'b');
  ASSERT_TRUE(b.make_room());
  fill(b, 'b');
  ASSERT_TRUE(b.make_room());
  EXPECT_EQ(budget.used(), 8 * ReadBuffer::kSize);
  fill(b, 'b');
  EXPECT_FALSE(b.make_room()) << "the budget is spent";
  EXPECT_FALSE(b.at_limit()) << "and that is not the buffer's own limit";
  EXPECT_EQ(b.data(), std::string(4 * ReadBuffer::kSize, 'b')) << "the bytes held stay";

  a.release();
  EXPECT_EQ(budget.used(), 4 * ReadBuffer::kSize);
  // Doubling from 16384 to 32768 needs 16384 more, exactly what the other buffer returned.
  EXPECT_TRUE(b.make_room()) << "what a released buffer gave back lets another grow";
  EXPECT_EQ(b.data(), std::string(4 * ReadBuffer::kSize, 'b'));
  b.release();
  EXPECT_EQ(budget.used(), 0u);
}

TEST(ReadBuffer, LentBuffersGoBackToABoundedPool) {
  ReadBuffer::Pool pool;
  HeadBudget budget(1 << 20);
  std::vector<std::unique_ptr<ReadBuffer>> held;
  // All are held at once, so none can reuse another's memory, and three more come back than the
  // pool keeps.
  for (std::size_t i = 0; i < ReadBuffer::Pool::kKept + 3; ++i) {
    held.push_back(std::make_unique<ReadBuffer>(pool, budget, 1 << 20));
    held.back()->acquire();
  }
  held.clear();  // destroyed buffers give their memory back
  EXPECT_EQ(pool.size(), ReadBuffer::Pool::kKept);

  ReadBuffer b(pool, budget, 1 << 20);
  b.acquire();
  EXPECT_EQ(pool.size(), ReadBuffer::Pool::kKept - 1) << "taken from the pool";
  // The reused memory is not wiped; acquire() only resets the offsets.
  EXPECT_TRUE(b.empty());
  fill(b, 'x');
  b.consume(10);
  b.compact();
  EXPECT_EQ(b.data(), std::string(ReadBuffer::kSize - 10, 'x'));
}

}  // namespace
