#include "platform/http/wire/output_queue.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "platform/fs/sealed_copy.h"

namespace {

std::string Pread(int fd, std::int64_t offset, std::size_t n) {
  std::string out(n, '\0');
  ssize_t got = ::pread(fd, out.data(), n, offset);
  out.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  return out;
}

std::string Pattern(std::size_t n) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + i * 7 % 26);
  return s;
}

TEST(Mirror, HoldsTheBytesAndFindsEveryPartOfThem) {
  static const std::string file = Pattern(20000);
  fs::Mirror(file);
  const fs::MirrorSpan whole = fs::FindMirror(file);
  ASSERT_GE(whole.fd, 0);
  EXPECT_EQ(whole.offset, 0);
  EXPECT_EQ(Pread(whole.fd, 0, file.size()), file);

  const std::string_view part = std::string_view(file).substr(1234, 5000);
  const fs::MirrorSpan at = fs::FindMirror(part);
  EXPECT_EQ(at.fd, whole.fd);
  EXPECT_EQ(at.offset, 1234);
  EXPECT_EQ(Pread(at.fd, at.offset, part.size()), part);

  fs::Mirror(file);
  EXPECT_EQ(fs::FindMirror(file).fd, whole.fd) << "mirrored once";
  EXPECT_EQ(::pwrite(whole.fd, "x", 1, 0), -1) << "sealed against writes";

  static const std::string other = Pattern(100);
  EXPECT_EQ(fs::FindMirror(other).fd, -1);
  EXPECT_EQ(fs::FindMirror(std::string_view(file.data() + 19999, 2)).fd, -1)
      << "reaching past the end";
}

// The send loop sees owned and plain static bytes as iovecs, and bytes with
// a mirror as a span of its file, in the order they were added.
TEST(Mirror, OutputQueueHandsMirroredBytesOutAsFileSpans) {
  static const std::string file = Pattern(10000);
  static const std::string plain = "plain static";
  fs::Mirror(file);
  http::OutputQueue q;
  q.append("head");
  q.append_static(std::string_view(file).substr(100, 6000));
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
  EXPECT_EQ(fd, fs::FindMirror(file).fd);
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
