#pragma once

#include <string>

namespace base {

// How many CPUs this process may keep busy at once: those of its affinity
// mask, and no more than its control groups' CPU quota allows (cgroup v2
// cpu.max, v1 cpu.cfs_quota_us over cpu.cfs_period_us, each rounded up, the
// tightest up to the root of its hierarchy): a container limited to 2 CPUs
// on a host of 64 gets 2. At least 1.
unsigned UsableCPUs();

// The CPUs the control groups' quotas allow, rounded up; 0 for no quota.
// `root` is put before every path read, as for MemoryLimit.
unsigned CPUQuota(const std::string& root = "");

}  // namespace base
