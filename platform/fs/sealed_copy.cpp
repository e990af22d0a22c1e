/*
 * Copies bytes into anonymous in-memory files and seals them, either for one or two given parts or
 * for the file nodes of a tree.
 */
#include "platform/fs/sealed_copy.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>

#include "platform/fs/tree.h"

namespace fs {

namespace {

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    // A signal before any byte was written is no failure, so the write is repeated; a short write
    // drops the written prefix and goes on.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

int SealedFile(std::string_view first, std::string_view second) {
  // Without MFD_ALLOW_SEALING the later F_ADD_SEALS would fail.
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

void SealCopies(std::span<const Node> nodes) {
  for (const Node& n : nodes)
    if (!n.dir && n.sealed && n.sealed->fd_ < 0 && !n.data.empty())
      n.sealed->fd_ = SealedFile(n.data);
}

}  // namespace fs
