#include "platform/log/lines.h"

#include <linux/kcmp.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace logging {

namespace {

void WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      // The reader has gone. A thread that blocks SIGPIPE (the server's
      // workers do, for their sockets) passes the signal on to the process,
      // which then ends as it would have on a thread that does not.
      if (errno == EPIPE) ::kill(::getpid(), SIGPIPE);
      return;  // nowhere left to report it
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
}

// One stream's pending batch.
struct Batch {
  int fd = -1;
  std::size_t used = 0;
  char bytes[kMaxBatch];

  void write_out() {
    if (used == 0) return;
    WriteAll(fd, {bytes, used});
    used = 0;
  }
};

// Whether standard output and standard error are one open file, as after
// "> log 2>&1": their lines can then share one batch, and one write.
bool OneOutputFile() {
  const pid_t self = ::getpid();
  return ::syscall(SYS_kcmp, self, self, KCMP_FILE, STDOUT_FILENO, STDERR_FILENO) == 0;
}

struct Gatherer {
  void (*wake)(void*) = nullptr;
  void* arg = nullptr;
  bool woken = false;
  bool one_output = false;
  // Standard error, standard output, and room for one more (tests).
  Batch batches[3];

  Batch* batch_for(int fd) {
    if (one_output && fd == STDERR_FILENO) fd = STDOUT_FILENO;
    for (Batch& b : batches) {
      if (b.fd == fd) return &b;
      if (b.fd < 0) {
        b.fd = fd;
        return &b;
      }
    }
    return nullptr;
  }
  void flush() {
    woken = false;
    for (Batch& b : batches) b.write_out();
  }
  // A thread that ends without stopping loses no line.
  ~Gatherer() { flush(); }
};

thread_local std::unique_ptr<Gatherer> gatherer;

}  // namespace

void WriteLine(int fd, std::string_view line) {
  Gatherer* g = gatherer.get();
  Batch* b = g ? g->batch_for(fd) : nullptr;
  if (b == nullptr) {
    WriteAll(fd, line);
    return;
  }
  if (b->used + line.size() > kMaxBatch) b->write_out();
  if (line.size() > kMaxBatch) {
    WriteAll(fd, line);  // too long to be written whole with anything else
    return;
  }
  std::memcpy(b->bytes + b->used, line.data(), line.size());
  b->used += line.size();
  if (!g->woken) {
    g->woken = true;
    g->wake(g->arg);
  }
}

void GatherLines(void (*wake)(void*), void* arg) {
  if (!gatherer) gatherer = std::make_unique<Gatherer>();
  gatherer->flush();
  gatherer->one_output = OneOutputFile();
  gatherer->wake = wake;
  gatherer->arg = arg;
}

void FlushLines() {
  if (gatherer) gatherer->flush();
}

void StopGathering() {
  gatherer.reset();
}

}  // namespace logging
