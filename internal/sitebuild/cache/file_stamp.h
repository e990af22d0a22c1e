#pragma once

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <optional>

namespace sitebuild {

// What the tool notes of a file so that a later run knows it still holds the
// same bytes without reading them: its size, inode and device, and the times
// of the last change of its bytes (mtime) and of the file itself (ctime), to
// the nanosecond, with the time it was noted. mtime alone is not enough:
// `cp -p`, `rsync -a`, `touch -d` and checkouts set it to what they like,
// while ctime follows every write.
struct FileStamp {
  std::uint64_t size = 0, inode = 0, device = 0;
  std::int64_t mtime = 0, ctime = 0;  // nanoseconds since the epoch
  std::int64_t noted = 0;             // when it was taken, on the same clock
};

// The stamp of `file` now; nothing when it cannot be read.
std::optional<FileStamp> StampOf(const std::filesystem::path& file);

// Whether `now` shows the bytes the file had when `then` was taken: the same
// size, inode, device and times, and both times settled before `then` was
// noted (50 ms, or 2 s on a file system that keeps whole seconds), since a
// file written again within that time may keep the same times (git calls
// such a file racily clean).
bool Unchanged(const FileStamp& then, const FileStamp& now);

// A stamp as a line's fields, and read back; a field missing or of another
// kind reads as nothing.
std::ostream& operator<<(std::ostream& out, const FileStamp& stamp);
std::optional<FileStamp> ReadStamp(std::istream& in);

}  // namespace sitebuild
