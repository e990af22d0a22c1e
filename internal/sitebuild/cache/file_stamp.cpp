#include "internal/sitebuild/cache/file_stamp.h"

#include <sys/stat.h>
#include <time.h>

#include <istream>
#include <ostream>

namespace sitebuild {

namespace {

constexpr std::int64_t kSecond = 1'000'000'000;

// How long after a file's last change a stamp must have been taken for its
// times to tell a later write apart. The kernel takes file times from a clock
// that moves a tick at a time (1 to 10 ms): 50 ms covers a few. A file system
// that keeps whole seconds (FAT keeps 2) leaves both times without their
// nanoseconds.
std::int64_t Settling(const FileStamp& s) {
  if (s.mtime % kSecond == 0 && s.ctime % kSecond == 0) return 2 * kSecond;
  return 50'000'000;
}

std::int64_t Nanoseconds(const timespec& t) {
  return static_cast<std::int64_t>(t.tv_sec) * kSecond + t.tv_nsec;
}

}  // namespace

std::optional<FileStamp> StampOf(const std::filesystem::path& file) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return std::nullopt;
  FileStamp s;
  s.size = static_cast<std::uint64_t>(st.st_size);
  s.inode = static_cast<std::uint64_t>(st.st_ino);
  s.device = static_cast<std::uint64_t>(st.st_dev);
  s.mtime = Nanoseconds(st.st_mtim);
  s.ctime = Nanoseconds(st.st_ctim);
  s.noted = Nanoseconds(now);
  return s;
}

bool Unchanged(const FileStamp& then, const FileStamp& now) {
  return then.size == now.size && then.inode == now.inode && then.device == now.device &&
         then.mtime == now.mtime && then.ctime == now.ctime &&
         then.mtime <= then.noted - Settling(then) && then.ctime <= then.noted - Settling(then);
}

std::ostream& operator<<(std::ostream& out, const FileStamp& s) {
  return out << s.size << ' ' << s.inode << ' ' << s.device << ' ' << s.mtime << ' ' << s.ctime
             << ' ' << s.noted;
}

std::optional<FileStamp> ReadStamp(std::istream& in) {
  FileStamp s;
  if (!(in >> s.size >> s.inode >> s.device >> s.mtime >> s.ctime >> s.noted)) return std::nullopt;
  return s;
}

}  // namespace sitebuild
