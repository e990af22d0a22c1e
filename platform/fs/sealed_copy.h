#pragma once

#include <cstdint>
#include <string_view>

// Compiled-in bytes copied once into an in-memory file (memfd), so that the
// server sends them with sendfile(2) the way nginx sends a file from disk: the
// kernel hands the socket its own pages of the file instead of copying the
// bytes in from ours. Nothing reaches the file system.
namespace fs {

// Where bytes lie in a mirror: its descriptor, their offset in it, and
// whether they are all of the mirrored bytes.
struct MirrorSpan {
  int fd = -1;  // -1: the bytes lie in no mirror
  std::int64_t offset = 0;
  bool whole = false;
};

// Mirrors `bytes`, which must stay valid and unchanged while the process
// lives. Does nothing for bytes already mirrored, or when no in-memory file
// can be made (the bytes are then sent from where they lie). Safe while
// others look mirrors up.
void Mirror(std::string_view bytes);

// The mirror that holds `bytes` (a part of some mirrored bytes, or all).
MirrorSpan FindMirror(std::string_view bytes);

// A new sealed in-memory file holding `first` and then `second`: its
// descriptor, or -1 when none can be made.
int SealedFile(std::string_view first, std::string_view second = {});

}  // namespace fs
