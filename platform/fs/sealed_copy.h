#pragma once

#include <cstdint>
#include <span>
#include <string_view>

// A compiled-in file's bytes copied once into an in-memory file (memfd), so
// that the server sends them with sendfile(2) the way nginx sends a file from
// disk: the kernel hands the socket its own pages of the file instead of
// copying the bytes in from ours. Nothing reaches the file system.
namespace fs {

struct Node;

// The sealed copy of one file of a tree, which the file's node points to.
class SealedCopy {
 public:
  SealedCopy() = default;
  // The file's bytes as they lie at `offset` in the open file `fd`, which
  // nothing changes while the program runs (its own executable, which
  // carries them).
  SealedCopy(int fd, std::int64_t offset) : fd_(fd), offset_(offset) {}

  // Its descriptor; -1 when none could be made (the bytes are then sent from
  // where they lie).
  int fd() const { return fd_; }
  // Where the file's first byte lies in it.
  std::int64_t offset() const { return offset_; }

 private:
  friend void SealCopies(std::span<const Node> nodes);
  int fd_ = -1;
  std::int64_t offset_ = 0;
};

// Makes the copy of every file in `nodes` whose node has a place for one
// (Node::sealed), once: a tree calls it as it is built, before it serves.
void SealCopies(std::span<const Node> nodes);

// A new sealed in-memory file holding `first` and then `second`: its
// descriptor, or -1 when none can be made.
int SealedFile(std::string_view first, std::string_view second = {});

}  // namespace fs
