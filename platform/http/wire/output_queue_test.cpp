#include "platform/http/wire/output_queue.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The send loop sees owned and plain static bytes as iovecs, and bytes of a
// file as a span of that file, in the order they were added.
TEST(OutputQueue, HandsFileBytesOutAsFileSpans) {
  static const std::string file(10000, 'f');
  static const std::string plain = "plain static";
  constexpr int kFd = 42;  // never read: the queue only says where bytes lie
  http::OutputQueue q;
  q.append("head");
  q.append_file(std::string_view(file).substr(100, 6000), kFd, 100);
  q.append_static(plain);
  q.append("tail");

  iovec iov[8];
  bool file_next = false;
  ASSERT_EQ(q.gather_to_file(iov, 8, file_next), 1);
  EXPECT_TRUE(file_next);
  EXPECT_EQ(std::string(static_cast<char*>(iov[0].iov_base), iov[0].iov_len), "head");
  EXPECT_EQ(q.gather(iov, 8), 4) << "gather alone takes every piece as bytes";
  int fd = -1;
  std::int64_t offset = 0;
  std::size_t len = 0;
  EXPECT_FALSE(q.file_front(fd, offset, len));

  q.consume(4);
  ASSERT_TRUE(q.file_front(fd, offset, len));
  EXPECT_EQ(fd, kFd);
  EXPECT_EQ(offset, 100);
  EXPECT_EQ(len, 6000u);
  q.consume(2500);  // a part of the file went out
  ASSERT_TRUE(q.file_front(fd, offset, len));
  EXPECT_EQ(offset, 2600);
  EXPECT_EQ(len, 3500u);
  q.consume(3500);

  EXPECT_FALSE(q.file_front(fd, offset, len));
  ASSERT_EQ(q.gather_to_file(iov, 8, file_next), 2);
  EXPECT_FALSE(file_next);
  EXPECT_EQ(std::string(static_cast<char*>(iov[0].iov_base), iov[0].iov_len), plain);
  q.consume(plain.size() + 4);
  EXPECT_TRUE(q.empty());
}

}  // namespace
