/*
 * Checks the CPU quota read from control group files, the usable CPU count against the affinity
 * mask, and how calls are spread over threads. The quota tests build up one fake root: each Write
 * adds or replaces a file and the next expectation reads the result, so the order of steps
 * matters. The other tests run on the real machine.
 */
#include "platform/base/cpus.h"

#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <thread>

#include "platform/base/parallel_for.h"
#include "platform/base/testing/fake_root.h"

namespace {

class CPUQuotaTest : public base::testing::FakeRoot {
 protected:
  unsigned Quota() { return base::CPUQuota(root()); }
};

TEST_F(CPUQuotaTest, V2QuotaRoundedUpAndTightestOnThePathToTheRoot) {
  EXPECT_EQ(Quota(), 0u) << "nothing readable";
  Write("proc/self/mountinfo",
        "30 20 0:26 / /sys/fs/cgroup rw,nosuid - cgroup2 cgroup2 rw,nsdelegate\n");
  Write("proc/self/cgroup", "0::/system.slice/site.service\n");
  Write("sys/fs/cgroup/system.slice/site.service/cpu.max", "max 100000\n");
  EXPECT_EQ(Quota(), 0u) << "max is no quota";
  Write("sys/fs/cgroup/system.slice/site.service/cpu.max", "150000 100000\n");
  EXPECT_EQ(Quota(), 2u) << "one and a half CPUs keep two busy in part";
  // The service's own file still gives 1.5, rounded up to 2; its parent gives 100000 / 100000 = 1,
  // and the smaller wins.
  Write("sys/fs/cgroup/system.slice/cpu.max", "100000 100000\n");
  EXPECT_EQ(Quota(), 1u) << "a parent's quota holds for its children";
}

TEST_F(CPUQuotaTest, V1CpuControllerMountedWithCpuacct) {
  // Docker's layout: the container's own group at the controller's mount point.
  Write("proc/self/mountinfo",
        "32 23 0:29 / /sys/fs/cgroup rw - tmpfs tmpfs rw\n"
        "33 32 0:30 /docker/abc /sys/fs/cgroup/cpu,cpuacct rw - cgroup cgroup rw,cpu,cpuacct\n"
        "36 32 0:33 /docker/abc /sys/fs/cgroup/memory rw - cgroup cgroup rw,memory\n");
  // The controller field is a list, so cpu has to be found inside cpu,cpuacct.
  Write("proc/self/cgroup", "3:cpu,cpuacct:/docker/abc\n4:memory:/docker/abc\n0::/\n");
  Write("sys/fs/cgroup/cpu,cpuacct/cpu.cfs_period_us", "100000\n");
  Write("sys/fs/cgroup/cpu,cpuacct/cpu.cfs_quota_us", "-1\n");
  EXPECT_EQ(Quota(), 0u) << "-1 is no quota";
  Write("sys/fs/cgroup/cpu,cpuacct/cpu.cfs_quota_us", "200000\n");
  EXPECT_EQ(Quota(), 2u);
  Write("sys/fs/cgroup/memory/cpu.cfs_quota_us", "100000\n");
  EXPECT_EQ(Quota(), 2u) << "only the cpu controller counts";
}

TEST(UsableCPUs, NoMoreThanTheAffinityMaskAllows) {
  cpu_set_t set;
  ASSERT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
  const unsigned n = base::UsableCPUs();
  EXPECT_GE(n, 1u);
  EXPECT_LE(n, static_cast<unsigned>(CPU_COUNT(&set)));
}

TEST(ParallelFor, EveryIndexOnceOnNoMoreThreadsThanCalls) {
  for (const auto& [count, threads] :
       {std::pair<std::size_t, unsigned>{0, 4}, {1, 8}, {3, 16}, {1000, 4}, {50, 0}}) {
    SCOPED_TRACE(std::to_string(count) + " calls on " + std::to_string(threads));
    std::mutex mu;
    // A multiset keeps repeats, so an index run twice shows up in the checks below. The lock
    // guards both sets because calls may run on several threads at once.
    std::multiset<std::size_t> seen;
    std::set<std::thread::id> ran_on;
    base::ParallelFor(count, threads, [&](std::size_t i) {
      std::lock_guard lock(mu);
      seen.insert(i);
      ran_on.insert(std::this_thread::get_id());
    });
    ASSERT_EQ(seen.size(), count);
    for (std::size_t i = 0; i < count; ++i) EXPECT_EQ(seen.count(i), 1u) << i;
    // The outer max stands for the calling thread: 50 calls on 0 threads give a min of 0, yet one
    // thread runs them. For 3 calls on 16 threads the bound is 3.
    EXPECT_LE(ran_on.size(), std::max<std::size_t>(1, std::min<std::size_t>(count, threads)));
  }
}

}  // namespace
