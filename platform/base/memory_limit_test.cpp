/*
 * Lays out fake /proc and /sys files and checks which memory limit wins. Within a test the files
 * pile up: each Write adds or replaces one and the next Limit() reads them afresh, so an
 * expectation depends on the writes before it.
 */
#include "platform/base/memory_limit.h"

#include <gtest/gtest.h>

#include "platform/base/testing/fake_root.h"

namespace {

// A fake root with the files MemoryLimit reads.
class MemoryLimitTest : public base::testing::FakeRoot {
 protected:
  std::uint64_t Limit() { return base::MemoryLimit(root()); }
};

// 64 bits wide, since 24 * kGiB does not fit in 32.
constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;
const char* kMemInfo = "MemTotal:       25165824 kB\nMemFree:         1000 kB\n";  // 24 GiB

TEST_F(MemoryLimitTest, MachineMemoryWithoutControlGroups) {
  EXPECT_EQ(Limit(), 0u) << "nothing readable";
  Write("proc/meminfo", kMemInfo);
  EXPECT_EQ(Limit(), 24 * kGiB);
}

TEST_F(MemoryLimitTest, TightestV2LimitOnThePathToTheRoot) {
  Write("proc/meminfo", kMemInfo);
  Write("proc/self/mountinfo",
        "30 20 0:26 / /sys/fs/cgroup rw,nosuid - cgroup2 cgroup2 rw,nsdelegate\n");
  Write("proc/self/cgroup", "0::/system.slice/site.service\n");
  Write("sys/fs/cgroup/system.slice/site.service/memory.max", "max\n");
  EXPECT_EQ(Limit(), 24 * kGiB) << "max is no limit";
  Write("sys/fs/cgroup/system.slice/memory.max", "2147483648\n");
  EXPECT_EQ(Limit(), 2 * kGiB) << "a parent's limit holds for its children";
  // 512 MiB in the service's own file is below the 2 GiB still set on its parent, so this time the
  // child's limit wins.
  Write("sys/fs/cgroup/system.slice/site.service/memory.max", "536870912\n");
  EXPECT_EQ(Limit(), kGiB / 2);
}

TEST_F(MemoryLimitTest, V1MemoryControllerAndAContainersMountRoot) {
  Write("proc/meminfo", kMemInfo);
  // The container sees its own group mounted at the controller's mount point.
  Write("proc/self/mountinfo",
        "32 23 0:29 / /sys/fs/cgroup rw - tmpfs tmpfs rw\n"
        "33 32 0:30 / /sys/fs/cgroup/cpu rw - cgroup cgroup rw,cpu\n"
        "36 32 0:33 /docker/abc /sys/fs/cgroup/memory rw - cgroup cgroup rw,memory\n");
  Write("proc/self/cgroup", "2:cpu:/docker/abc\n4:memory:/docker/abc\n0::/\n");
  // This is 2^63 - 4096, which parses as an ordinary number and loses to the 24 GiB of MemTotal.
  Write("sys/fs/cgroup/memory/memory.limit_in_bytes", "9223372036854771712\n");
  EXPECT_EQ(Limit(), 24 * kGiB) << "v1's unlimited is larger than the machine";
  Write("sys/fs/cgroup/memory/memory.limit_in_bytes", "1073741824\n");
  EXPECT_EQ(Limit(), kGiB);
  // 1024 bytes is far below 1 GiB, so the result would drop if the cpu mount were read.
  Write("sys/fs/cgroup/cpu/memory.limit_in_bytes", "1024\n");
  EXPECT_EQ(Limit(), kGiB) << "only the memory controller counts";
}

}  // namespace
