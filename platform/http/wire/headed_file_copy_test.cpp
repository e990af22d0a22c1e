#include "platform/http/wire/headed_file_copy.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <utility>

#include "platform/fs/testing/sealed_file.h"
#include "platform/http/wire/head_format.h"
#include "platform/http/wire/output_queue.h"

namespace {

std::string Pattern(std::size_t n, char first) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>(first + i * 11 % 23);
  return s;
}

std::string HeadOf(std::string_view date, std::size_t length) {
  return "HTTP/1.1 200 OK\r\nContent-Type: text/javascript\r\nContent-Length: " +
         std::to_string(length) + "\r\nDate: " + std::string(date) + "\r\n\r\n";
}

std::string Pread(int fd, std::int64_t offset, std::size_t n) {
  std::string out(n, '\0');
  ssize_t got = ::pread(fd, out.data(), n, offset);
  out.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  return out;
}

// What the send loop would put on the wire: sendfile spans and gathered
// bytes, in its order, until the queue is empty.
std::string Drain(http::OutputQueue& q, std::size_t step) {
  std::string wire;
  while (!q.empty()) {
    int fd;
    std::int64_t offset;
    std::size_t len;
    std::string got;
    if (q.file_front(fd, offset, len)) {
      got = Pread(fd, offset, std::min(len, step));
    } else {
      iovec iov[8];
      bool file_next;
      const int n = q.gather_to_file(iov, 8, file_next);
      for (int i = 0; i < n && got.size() < step; ++i)
        got.append(static_cast<char*>(iov[i].iov_base),
                   std::min(iov[i].iov_len, step - got.size()));
    }
    if (got.empty()) break;
    wire += got;
    q.consume(got.size());
  }
  return wire;
}

void WaitForTheNextSecond() {
  const std::string now(http::wire::Date());
  while (http::wire::Date() == now) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

bool IsOpen(int fd) {
  return ::fcntl(fd, F_GETFD) != -1;
}

using fs::testing::SealedFile;

// A head and its file go out from the copy that holds both, as one span, and
// the bytes are the same as the head's and the file's, however the sends cut
// them.
TEST(HeadedCopy, HeadAndFileGoOutAsOneSpanWithTheSameBytes) {
  static const SealedFile f(Pattern(30000, 'a'));
  const std::string& file = f.bytes;
  ASSERT_GE(f.copy.fd(), 0);
  const std::string date(http::wire::Date());
  const std::string head = HeadOf(date, file.size());

  http::OutputQueue q;
  http::HeadedCopy::Ref copy = http::HeadedCopy::For(f.node, head, date);
  ASSERT_TRUE(copy);
  q.append_headed_file(head, file, http::HeadedCopy::For(f.node, head, date));
  int fd;
  std::int64_t offset;
  std::size_t len;
  ASSERT_TRUE(q.file_front(fd, offset, len));
  EXPECT_EQ(fd, copy.get()->fd());
  EXPECT_NE(fd, f.copy.fd()) << "sent from the copy with the head";
  EXPECT_EQ(offset, 0);
  EXPECT_EQ(len, head.size() + file.size());
  q.clear();

  // Sends that stop inside the head, at its end, inside the file.
  for (std::size_t step : {std::size_t{7}, head.size(), std::size_t{4096}, head.size() + 1}) {
    q.append_headed_file(head, file, http::HeadedCopy::For(f.node, head, date));
    EXPECT_EQ(Drain(q, step), head + file) << "sends of " << step << " bytes";
    q.clear();
  }
}

// A new second makes a new copy; the one before stays open while an answer
// still sends from it, and closes when that answer lets go.
TEST(HeadedCopy, ANewSecondMakesANewCopyAndTheOldOneClosesWhenDone) {
  static const SealedFile f(Pattern(16384, '0'));
  const std::string& file = f.bytes;
  const std::string first_date(http::wire::Date());
  const std::string first = HeadOf(first_date, file.size());
  http::HeadedCopy::Ref a = http::HeadedCopy::For(f.node, first, first_date);
  ASSERT_TRUE(a);
  EXPECT_EQ(http::HeadedCopy::For(f.node, first, first_date).get(), a.get()) << "one copy a second";
  const std::string other =
      "HTTP/1.1 200 OK\r\nX: y\r\nDate: " + first_date + "\r\nContent-Length: 16384\r\n\r\n";
  EXPECT_FALSE(http::HeadedCopy::For(f.node, other, first_date))
      << "another head keeps this second's copy";
  EXPECT_EQ(http::HeadedCopy::For(f.node, first, first_date).get(), a.get());
  const int old_fd = a.get()->fd();

  WaitForTheNextSecond();
  EXPECT_EQ(http::HeadedCopy::For(f.node, first, first_date).get(), a.get())
      << "a head made before the tick still matches its copy";
  const std::string second_date(http::wire::Date());
  const std::string second = HeadOf(second_date, file.size());
  http::HeadedCopy::Ref b = http::HeadedCopy::For(f.node, second, second_date);
  ASSERT_TRUE(b);
  EXPECT_NE(b.get(), a.get());
  EXPECT_EQ(Pread(b.get()->fd(), 0, second.size() + file.size()), second + file);
  EXPECT_FALSE(http::HeadedCopy::For(f.node, first, first_date))
      << "the old copy is no longer handed out";
  ASSERT_TRUE(IsOpen(old_fd));
  EXPECT_EQ(Pread(old_fd, 0, first.size() + file.size()), first + file)
      << "unchanged while an answer holds it";
  a.reset();
  EXPECT_FALSE(IsOpen(old_fd)) << "closed with its last hold";
  const int new_fd = b.get()->fd();
  b.reset();
  EXPECT_TRUE(IsOpen(new_fd)) << "the thread keeps its newest copy";
}

// The queue holds its copy until it is cleared, also when the bytes were
// all sent from elsewhere; a cleared queue holds none.
TEST(HeadedCopy, QueueHoldsItsCopyUntilCleared) {
  static const SealedFile f(Pattern(12000, 'k'));
  const std::string& file = f.bytes;
  http::OutputQueue q;
  const std::string date(http::wire::Date());
  const std::string head = HeadOf(date, file.size());
  q.append_headed_file(head, file, http::HeadedCopy::For(f.node, head, date));
  EXPECT_TRUE(q.holds_copy());
  int fd;
  std::int64_t offset;
  std::size_t len;
  ASSERT_TRUE(q.file_front(fd, offset, len));
  q.consume(len);
  EXPECT_TRUE(q.empty());
  WaitForTheNextSecond();
  const std::string next_date(http::wire::Date());
  http::HeadedCopy::Ref next =
      http::HeadedCopy::For(f.node, HeadOf(next_date, file.size()), next_date);
  ASSERT_TRUE(next);
  ASSERT_NE(next.get()->fd(), fd);
  EXPECT_TRUE(IsOpen(fd)) << "the queue still holds the copy it sent from";
  q.clear();
  EXPECT_FALSE(q.holds_copy());
  EXPECT_FALSE(IsOpen(fd));
}

}  // namespace
