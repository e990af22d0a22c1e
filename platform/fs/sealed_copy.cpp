#include "platform/fs/sealed_copy.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <mutex>

namespace fs {

namespace {

// The site has seven files; a handful of them are worth a mirror.
constexpr int kMaxMirrors = 64;

struct Entry {
  std::uintptr_t begin;
  std::uintptr_t end;
  int fd;
};

// Entries are written once, before `count` publishes them, and never change.
Entry entries[kMaxMirrors];
std::atomic<int> count{0};
std::mutex add_mu;

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

int SealedFile(std::string_view first, std::string_view second) {
  const int fd = ::memfd_create("quillfern-asset", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0) return -1;
  // Sealed, so that nothing can change the bytes behind the server's back.
  if (!WriteAll(fd, first) || !WriteAll(fd, second) ||
      ::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

void Mirror(std::string_view bytes) {
  if (bytes.empty()) return;
  std::lock_guard lock(add_mu);
  const int n = count.load(std::memory_order_relaxed);
  if (n == kMaxMirrors || FindMirror(bytes).fd >= 0) return;
  const int fd = SealedFile(bytes);
  if (fd < 0) return;
  const auto begin = reinterpret_cast<std::uintptr_t>(bytes.data());
  entries[n] = {begin, begin + bytes.size(), fd};
  count.store(n + 1, std::memory_order_release);
}

MirrorSpan FindMirror(std::string_view bytes) {
  const auto begin = reinterpret_cast<std::uintptr_t>(bytes.data());
  const int n = count.load(std::memory_order_acquire);
  for (int i = 0; i < n; ++i) {
    const Entry& e = entries[i];
    if (begin >= e.begin && begin + bytes.size() <= e.end)
      return {e.fd, static_cast<std::int64_t>(begin - e.begin),
              begin == e.begin && begin + bytes.size() == e.end};
  }
  return {};
}

}  // namespace fs
