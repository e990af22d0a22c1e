#include "platform/log/lines.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace logging {
namespace {

// Where the lines go: a pipe, as when the output is piped into another
// program, or a packet socket, which keeps every write(2) as one record so
// that the test sees exactly what each write held.
struct Sink {
  bool packets;
  int fds[2] = {-1, -1};

  explicit Sink(bool packet_records) : packets(packet_records) {
    if (packets) {
      EXPECT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET, 0, fds), 0);
      int size = 1 << 20;
      ::setsockopt(fds[1], SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    } else {
      EXPECT_EQ(::pipe(fds), 0);
      // The smallest pipe, so that writers block often and a write longer
      // than PIPE_BUF would be cut up and mixed with others'.
      ::fcntl(fds[1], F_SETPIPE_SZ, 4096);
    }
  }
  ~Sink() {
    close_writer();
    if (fds[0] >= 0) ::close(fds[0]);
  }
  int writer() const { return fds[1]; }
  void close_writer() {
    if (fds[1] >= 0) ::close(fds[1]);
    fds[1] = -1;
  }
  // Everything until the writer closes, one element per read.
  std::vector<std::string> read_all() {
    std::vector<std::string> reads;
    std::string buf(1 << 16, '\0');
    while (true) {
      ssize_t n = ::read(fds[0], buf.data(), buf.size());
      if (n <= 0) break;
      reads.emplace_back(buf.data(), static_cast<std::size_t>(n));
    }
    return reads;
  }
};

// The line `seq` of thread `t`: its length varies from 20 to about 900 bytes.
std::string Line(int t, int seq) {
  std::string line = "t=" + std::to_string(t) + " n=" + std::to_string(seq) + " ";
  line.append(static_cast<std::size_t>(seq * 37 % 877), static_cast<char>('a' + t));
  line += '\n';
  return line;
}

// Threads that run a loop of turns, writing a varying number of lines in each
// turn and flushing at its end, as a worker does.
void RunWorkers(int fd, int threads, int turns, std::atomic<int>& wakes, int& lines_per_thread) {
  std::vector<std::thread> pool;
  std::atomic<int> lines{0};
  for (int t = 0; t < threads; ++t) {
    pool.emplace_back([&, t] {
      GatherLines([](void* w) { static_cast<std::atomic<int>*>(w)->fetch_add(1); }, &wakes);
      int seq = 0;
      for (int turn = 0; turn < turns; ++turn) {
        for (int i = 0; i < (turn * 7 + t) % 23; ++i) WriteLine(fd, Line(t, seq++));
        FlushLines();
      }
      StopGathering();
      if (t == 0) lines = seq;
    });
  }
  for (auto& th : pool) th.join();
  lines_per_thread = lines;
}

TEST(Lines, BatchesOfSeveralThreadsStayWholeAndInOrder) {
  constexpr int kThreads = 4, kTurns = 300;
  for (bool packets : {false, true}) {
    SCOPED_TRACE(packets ? "packet socket" : "pipe");
    Sink sink(packets);
    std::vector<std::string> reads;
    std::thread reader([&] { reads = sink.read_all(); });
    std::atomic<int> wakes{0};
    int lines_per_thread = 0;
    RunWorkers(sink.writer(), kThreads, kTurns, wakes, lines_per_thread);
    sink.close_writer();
    reader.join();

    std::string all;
    for (const std::string& r : reads) {
      if (packets) {
        // One record per write: whole lines, and no more than PIPE_BUF bytes.
        EXPECT_LE(r.size(), kMaxBatch);
        EXPECT_TRUE(!r.empty() && r.back() == '\n');
      }
      all += r;
    }
    std::vector<int> next(kThreads, 0);
    std::size_t pos = 0;
    while (pos < all.size()) {
      std::size_t end = all.find('\n', pos);
      ASSERT_NE(end, std::string::npos);
      const std::string line = all.substr(pos, end + 1 - pos);
      pos = end + 1;
      const int t = line.size() > 2 ? line[2] - '0' : -1;
      ASSERT_TRUE(t >= 0 && t < kThreads) << line;
      ASSERT_EQ(line, Line(t, next[t])) << "whole, and in the order written";
      ++next[t];
    }
    for (int t = 0; t < kThreads; ++t) EXPECT_GT(next[t], 0);
    EXPECT_EQ(next[0], lines_per_thread);
    // One wake per turn that wrote anything.
    int turns_with_lines = 0;
    for (int t = 0; t < kThreads; ++t)
      for (int turn = 0; turn < kTurns; ++turn) turns_with_lines += (turn * 7 + t) % 23 > 0;
    EXPECT_EQ(wakes.load(), turns_with_lines);
  }
}

TEST(Lines, WhatIsWrittenAndWhen) {
  Sink sink(true);
  auto records = [&] {
    std::vector<std::string> got;
    char buf[1 << 14];
    while (true) {
      ssize_t n = ::recv(sink.fds[0], buf, sizeof buf, MSG_DONTWAIT);
      if (n <= 0) break;
      got.emplace_back(buf, static_cast<std::size_t>(n));
    }
    return got;
  };
  const std::string a = "first\n", b = "second\n", huge = std::string(kMaxBatch + 10, 'x') + "\n";

  // A thread that does not gather writes each line at once.
  WriteLine(sink.writer(), a);
  WriteLine(sink.writer(), b);
  EXPECT_EQ(records(), (std::vector<std::string>{a, b}));

  int wakes = 0;
  std::thread([&] {
    GatherLines([](void* w) { ++*static_cast<int*>(w); }, &wakes);
    WriteLine(sink.writer(), a);
    WriteLine(sink.writer(), b);
    EXPECT_TRUE(records().empty()) << "held until the turn ends";
    FlushLines();
    EXPECT_EQ(records(), (std::vector<std::string>{a + b}));

    // A line too long for a batch goes alone, after what was pending.
    WriteLine(sink.writer(), a);
    WriteLine(sink.writer(), huge);
    WriteLine(sink.writer(), b);
    FlushLines();
    EXPECT_EQ(records(), (std::vector<std::string>{a, huge, b}));

    // A thread that ends loses nothing it gathered.
    WriteLine(sink.writer(), a);
  }).join();
  EXPECT_EQ(records(), (std::vector<std::string>{a}));
  EXPECT_EQ(wakes, 3);
}

// With standard output and standard error on one open file ("> log 2>&1"),
// a turn's lines of both go out in one write, in the order they were written;
// on two files, each stream has its own.
TEST(Lines, OneFileForBothStreamsTakesOneWrite) {
  for (bool one_file : {true, false}) {
    SCOPED_TRACE(one_file ? "one file" : "two files");
    Sink out(true), err(true);
    std::vector<std::string> got_out, got_err;
    std::thread([&] {
      const int saved_out = ::dup(STDOUT_FILENO), saved_err = ::dup(STDERR_FILENO);
      ::dup2(out.writer(), STDOUT_FILENO);
      ::dup2(one_file ? out.writer() : err.writer(), STDERR_FILENO);
      GatherLines([](void*) {}, nullptr);
      WriteLine(STDOUT_FILENO, "layout:  true\n");
      WriteLine(STDERR_FILENO, "INFO request\n");
      WriteLine(STDOUT_FILENO, "layout:  false\n");
      StopGathering();
      ::dup2(saved_out, STDOUT_FILENO);
      ::dup2(saved_err, STDERR_FILENO);
      ::close(saved_out);
      ::close(saved_err);
    }).join();
    out.close_writer();
    err.close_writer();
    got_out = out.read_all();
    got_err = err.read_all();
    if (one_file) {
      EXPECT_EQ(got_out,
                (std::vector<std::string>{"layout:  true\nINFO request\nlayout:  false\n"}));
      EXPECT_TRUE(got_err.empty());
    } else {
      EXPECT_EQ(got_out, (std::vector<std::string>{"layout:  true\nlayout:  false\n"}));
      EXPECT_EQ(got_err, (std::vector<std::string>{"INFO request\n"}));
    }
  }
}

}  // namespace
}  // namespace logging
