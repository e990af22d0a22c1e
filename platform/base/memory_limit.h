#pragma once

#include <cstdint>
#include <string>

namespace base {

// The memory this process may use, in bytes: the tightest limit of its memory
// control groups (cgroup v2 memory.max, v1 memory.limit_in_bytes, each up to
// the root of its hierarchy) and the machine's MemTotal; 0 when none of them
// can be read. `root` is put before every path read, so a test can lay out a
// fake /proc and /sys.
std::uint64_t MemoryLimit(const std::string& root = "");

}  // namespace base
