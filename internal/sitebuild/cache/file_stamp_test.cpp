/*
 * Tests when two stamps count as the same file contents, and that a stamp survives being written
 * and read. The first test takes the stamp of a real file and then shifts its fields by hand, so
 * no case has to wait for time to pass. The second needs no file.
 */
#include "internal/sitebuild/cache/file_stamp.h"

#include <gtest/gtest.h>

#include <sstream>

#include "internal/sitebuild/testing/temp_site.h"

namespace sitebuild {
namespace {

TEST(FileStamp, OnlyAFileSettledBeforeItWasNotedIsTakenAsUnchanged) {
  testing::TempDir dir;
  dir.write("a.txt", "AAAA");
  const std::optional<FileStamp> now = StampOf(dir.path() / "a.txt");
  ASSERT_TRUE(now);
  EXPECT_FALSE(Unchanged(*now, *now)) << "just written: its times may not show a write that "
                                         "follows at once";
  FileStamp settled = *now;
  // Three seconds exceed both settling times, 50 ms and 2 s, so this holds whichever the file
  // system's times call for.
  settled.noted = now->ctime + 3'000'000'000;
  EXPECT_TRUE(Unchanged(settled, *now));
  // Whole seconds: a file system of coarse times, which takes longer to settle.
  FileStamp coarse = settled;
  // A multiple of 1,000,000,000 ns has no nanoseconds left over, which selects the 2 s wait: noted
  // 1 s later is too early, exactly 2 s is enough.
  coarse.mtime = coarse.ctime = 1'000'000'000LL * 1'800'000'000;
  coarse.noted = coarse.ctime + 1'000'000'000;
  EXPECT_FALSE(Unchanged(coarse, coarse));
  coarse.noted = coarse.ctime + 2'000'000'000;
  EXPECT_TRUE(Unchanged(coarse, coarse));
  const struct {
    const char* what;
    void (*change)(FileStamp&);
  } changes[] = {
      {"size", [](FileStamp& s) { ++s.size; }},
      {"mtime", [](FileStamp& s) { ++s.mtime; }},
      {"ctime (bytes written, mtime set back)", [](FileStamp& s) { ++s.ctime; }},
      {"inode (replaced by a copy)", [](FileStamp& s) { ++s.inode; }},
      {"device", [](FileStamp& s) { ++s.device; }},
  };
  for (const auto& c : changes) {
    // Only the first argument's noted time is tested for settling, so the one changed field is
    // what makes each case fail.
    FileStamp other = *now;
    c.change(other);
    EXPECT_FALSE(Unchanged(settled, other)) << c.what;
  }
}

TEST(FileStamp, ReadBackAsWritten) {
  const FileStamp s{10, 20, 30, 40, 50, 60};
  std::stringstream line;
  line << s << " rest";
  const std::optional<FileStamp> back = ReadStamp(line);
  ASSERT_TRUE(back);
  EXPECT_TRUE(back->size == 10 && back->inode == 20 && back->device == 30 && back->mtime == 40 &&
              back->ctime == 50 && back->noted == 60);
  std::istringstream short_line("10 20 30");
  EXPECT_FALSE(ReadStamp(short_line));
}

}  // namespace
}  // namespace sitebuild
