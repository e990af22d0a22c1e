/*
 * Drives the render buffer through leases on a recording writer and checks what reaches that
 * writer, in which pieces and with which errors. Target stands behind the buffer and can be made
 * to fail at a chosen moment. Most cases follow the life of an outermost lease: take a buffer,
 * write, then release, which flushes it and pushes the target on. The last one puts a lease on a
 * buffer already in use.
 */
#include "platform/html/buffer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace html {
namespace {

// Records each write it gets and each flush; fails every call once `fail` is set.
struct Target final : base::Writer {
  // Kept apart, not joined, so that tests can check the size of each write.
  std::vector<std::string> pieces;
  int flushes = 0;
  base::Error fail;
  base::Error write(std::string_view data) override {
    if (fail) return fail;
    pieces.emplace_back(data);
    return {};
  }
  base::Error flush() override {
    if (fail) return fail;
    ++flushes;
    return {};
  }
  std::string body() const {
    std::string all;
    for (const auto& p : pieces) all += p;
    return all;
  }
};

// Writes `total` bytes in chunks of `chunk` through an owned lease.
base::Error WritePage(Target& t, std::size_t total, std::size_t chunk) {
  std::string text(total, ' ');
  // The letters repeat every 26 bytes and 4096 is not a multiple of 26, so a dropped or repeated
  // area would shift the pattern and show up in the comparison.
  for (std::size_t i = 0; i < total; ++i) text[i] = static_cast<char>('a' + i % 26);
  BufferLease lease(t);
  for (std::size_t i = 0; i < total; i += chunk)
    if (base::Error err = lease.buffer().write(std::string_view(text).substr(i, chunk)))
      return lease.release(err);
  return lease.release({});
}

TEST(RenderBuffer, PassesBytesOnIn4096BytePieces) {
  struct Case {
    std::size_t total, chunk;
    std::vector<std::size_t> pieces;
  };
  // A full area goes out only when more bytes follow or at the release, so 4096 bytes make one
  // piece. For 4097 in chunks of 1000, the fifth chunk has 97 bytes: 96 fill the area, which is
  // sent, and 1 is left for the release. With no bytes at all nothing is written, but the target
  // is still flushed.
  const Case cases[] = {
      {0, 1, {}},
      {1166, 100, {1166}},
      {4096, 1000, {4096}},
      {4096, 4096, {4096}},
      {4097, 1000, {4096, 1}},
      {10000, 999, {4096, 4096, 1808}},
      {10000, 10000, {4096, 4096, 1808}},
  };
  for (const Case& c : cases) {
    Target t;
    ASSERT_FALSE(WritePage(t, c.total, c.chunk));
    std::vector<std::size_t> sizes;
    for (const auto& p : t.pieces) sizes.push_back(p.size());
    EXPECT_EQ(sizes, c.pieces) << c.total << " in chunks of " << c.chunk;
    const std::string body = t.body();
    ASSERT_EQ(body.size(), c.total);
    for (std::size_t i = 0; i < c.total; ++i)
      if (body[i] != static_cast<char>('a' + i % 26)) {
        ADD_FAILURE() << "byte " << i << " of " << c.total;
        break;
      }
    EXPECT_EQ(t.flushes, 1) << "the release pushes the target on once";
  }
}

TEST(RenderBuffer, ReusedBufferHoldsNothingOfTheLastRender) {
  Target first, second;
  const RenderBuffer* used;
  {
    BufferLease lease(first);
    used = &lease.buffer();
    ASSERT_FALSE(lease.buffer().write("first page, long enough to notice"));
    ASSERT_FALSE(lease.release({}));
  }
  BufferLease lease(second);
  // The release put the buffer in this thread's cache, which hands out the one kept last.
  ASSERT_EQ(&lease.buffer(), used) << "the pool hands the idle buffer out again";
  ASSERT_FALSE(lease.buffer().write("2nd"));
  ASSERT_FALSE(lease.release({}));
  EXPECT_EQ(second.body(), "2nd");
  EXPECT_EQ(first.body(), "first page, long enough to notice");
}

TEST(RenderBuffer, TargetErrorSticksAndStopsAllBytes) {
  Target t;
  BufferLease lease(t);
  RenderBuffer& b = lease.buffer();
  // Fits in the area, so the target is not called yet.
  ASSERT_FALSE(b.write(std::string(3000, 'a')));
  t.fail = base::Error::Text("connection reset");
  // 1096 of these bytes fill the area, and sending it is the first call to fail.
  EXPECT_EQ(b.write(std::string(3000, 'b')), t.fail);
  // The target works again, so the errors below can only come from the one the buffer stored.
  t.fail = {};
  EXPECT_EQ(b.write("more"), base::Error::Text("connection reset"));
  EXPECT_EQ(b.flush(), base::Error::Text("connection reset"));
  EXPECT_EQ(lease.release({}), base::Error::Text("connection reset"));
  EXPECT_TRUE(t.pieces.empty());
  EXPECT_EQ(t.flushes, 0) << "a failed flush does not push the target";
}

TEST(RenderBuffer, BodyErrorWinsButBytesStillGoOut) {
  Target t;
  BufferLease lease(t);
  ASSERT_FALSE(lease.buffer().write("<div>"));
  // The release flushes first and picks the error afterwards, so markup written before the failure
  // still arrives.
  EXPECT_EQ(lease.release(base::Error::Text("child failed")), base::Error::Text("child failed"));
  EXPECT_EQ(t.body(), "<div>");
  EXPECT_EQ(t.flushes, 1);
}

TEST(RenderBuffer, FlushErrorOfTheTargetIsTheResult) {
  struct FailingFlush final : base::Writer {
    base::Error write(std::string_view) override { return {}; }
    base::Error flush() override { return base::Error::Text("push failed"); }
  } t;
  BufferLease lease(t);
  // Nothing is pending, so the buffer's own flush succeeds without a write and the error comes
  // from pushing the target on.
  EXPECT_EQ(lease.release({}), base::Error::Text("push failed"));
}

TEST(RenderBuffer, LeaseOnARenderBufferIsNested) {
  Target t;
  BufferLease outer(t);
  {
    BufferLease inner(outer.buffer());
    EXPECT_FALSE(inner.owned());
    EXPECT_EQ(&inner.buffer(), &outer.buffer());
    ASSERT_FALSE(inner.buffer().write("inner"));
    // A nested release only hands back its argument. The error is not stored in the buffer, which
    // is why the outer release below succeeds.
    EXPECT_EQ(inner.release(base::Error::Text("kept")), base::Error::Text("kept"));
  }
  EXPECT_TRUE(t.pieces.empty()) << "only the owner flushes";
  ASSERT_FALSE(outer.release({}));
  EXPECT_EQ(t.body(), "inner");
}

}  // namespace
}  // namespace html
