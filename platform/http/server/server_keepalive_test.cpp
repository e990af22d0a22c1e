#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

#include "platform/http/server/testing/live_server.h"
#include "platform/http/server/testing/socket_reads.h"

namespace {

// The read that took a request and left the socket empty says so, and the
// connection then waits for the next one without trying a read first: a read
// that fails with EAGAIN after every answer would be a system call wasted on
// every request of a kept-alive connection. On a busy machine the loop may now
// and then report bytes a read has already taken, so a few are let pass; the
// fault shows as one per answer. The reads are counted by the test binary's
// own recv(2), in front of the C library's (testing/socket_reads.h).
TEST(Server, KeptAliveConnectionNeverReadsAnEmptySocket) {
  LiveServer s(answer_path);
  Client c(s.port());
  ASSERT_TRUE(c.connected());
  c.send("GET /first HTTP/1.1\r\nHost: x\r\n\r\n");
  ASSERT_NE(c.read_answer().find("path=/first"), std::string::npos);
  const http::testing::SocketReads before = http::testing::CountedReads();
  constexpr int kAnswers = 20;
  for (int i = 0; i < kAnswers; ++i) {
    c.send("GET /again HTTP/1.1\r\nHost: x\r\n\r\n");
    ASSERT_NE(c.read_answer().find("path=/again"), std::string::npos) << i;
  }
  // The last answer shows that the read after the one before it is done; the
  // reads that come after it are not counted.
  c.send("GET /last HTTP/1.1\r\nHost: x\r\n\r\n");
  ASSERT_NE(c.read_answer().find("path=/last"), std::string::npos);
  const http::testing::SocketReads after = http::testing::CountedReads();
  ASSERT_GE(after.tried - before.tried, static_cast<std::uint64_t>(kAnswers))
      << "the server's reads are not the ones counted";
  EXPECT_LT(after.empty - before.empty, kAnswers / 4u) << "reads that found the socket empty";
}

TEST(Server, SlowClientIsCutOffByTheReadTimeout) {
  LiveServer s(answer_path, 300ms);
  Client c(s.port());
  c.send("GET / HTTP/1.1\r\nHost: x\r\n");  // and then nothing
  auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(c.closed_by_peer());
  EXPECT_LT(std::chrono::steady_clock::now() - start, 4s);
}

TEST(Server, IdleConnectionIsClosed) {
  LiveServer s(answer_path, 10s, 30s, 300ms);
  Client c(s.port());
  c.send("GET / HTTP/1.1\r\nHost: x\r\n\r\n");
  c.read_until("path=/");
  EXPECT_TRUE(c.closed_by_peer());
}

TEST(Server, ClientGoneMakesTheContextDone) {
  std::mutex mu;
  std::condition_variable cv;
  bool started = false, saw_done = false;
  std::string err;
  LiveServer s([&](http::ResponseWriter&, const http::Request& r) {
    EXPECT_FALSE(r.context().done()) << "the client is still there";
    {
      std::lock_guard lock(mu);
      started = true;
    }
    cv.notify_all();  // the test closes the client from here on
    auto until = std::chrono::steady_clock::now() + 5s;
    while (!r.context().done() && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(5ms);
    std::lock_guard lock(mu);
    saw_done = r.context().done();
    err = r.context().err().message();
    cv.notify_all();
  });
  Client c(s.port());
  c.send("GET / HTTP/1.1\r\nHost: x\r\n\r\n");
  std::unique_lock lock(mu);
  cv.wait_for(lock, 5s, [&] { return started; });
  c.close();
  cv.wait_for(lock, 6s, [&] { return saw_done; });
  EXPECT_TRUE(saw_done);
  EXPECT_EQ(err, "context canceled");
}

}  // namespace
