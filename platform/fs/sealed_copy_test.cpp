#include "platform/fs/sealed_copy.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "platform/fs/tree.h"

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

// Each file with a place for a copy gets one that holds its bytes, sealed
// against writes, made once however often the tree is sealed; other nodes
// are left alone.
TEST(SealedCopy, EachFileWithAPlaceGetsItsBytesOnce) {
  static const std::string big = Pattern(20000), small = Pattern(100);
  static fs::SealedCopy copies[2];
  const fs::Node nodes[] = {
      {"", true, {}, 1, 3, nullptr},
      {"big", false, big, 0, 0, &copies[0]},
      {"empty", false, {}, 0, 0, &copies[1]},
      {"small", false, small, 0, 0, nullptr},
  };
  EXPECT_EQ(copies[0].fd(), -1) << "none before the tree is sealed";
  fs::SealCopies(nodes);
  const int fd = copies[0].fd();
  ASSERT_GE(fd, 0);
  EXPECT_EQ(Pread(fd, 0, big.size() + 1), big);
  EXPECT_EQ(Pread(fd, 1234, 5000), big.substr(1234, 5000));
  EXPECT_EQ(::pwrite(fd, "x", 1, 0), -1) << "sealed against writes";
  EXPECT_EQ(copies[1].fd(), -1) << "an empty file has nothing to send";

  fs::SealCopies(nodes);
  EXPECT_EQ(copies[0].fd(), fd) << "made once";
}

// A sealed file of two parts holds them one after the other.
TEST(SealedCopy, SealedFileHoldsBothPartsInOrder) {
  const int fd = fs::SealedFile("head\r\n\r\n", "body");
  ASSERT_GE(fd, 0);
  EXPECT_EQ(Pread(fd, 0, 64), "head\r\n\r\nbody");
  EXPECT_EQ(::pwrite(fd, "x", 1, 0), -1);
  ::close(fd);
}

}  // namespace
