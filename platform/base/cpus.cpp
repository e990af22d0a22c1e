/*
 * Works out how many CPUs the process may use: those the scheduler lets it run on, lowered to the
 * tightest control group quota. Through all the steps 0 stands for "not known" or "no limit", and
 * only UsableCPUs turns a final 0 into 1.
 */
#include "platform/base/cpus.h"

#include <sched.h>

#include <charconv>
#include <string_view>
#include <thread>

#include "platform/base/control_groups.h"

namespace base {

namespace {

std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.remove_suffix(1);
  return s;
}

// The whole text must be a number, so "max", an empty text and an overflowing value all fail.
bool Number(std::string_view s, long long& v) {
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  return ec == std::errc() && end == s.data() + s.size();
}

// quota/period CPUs rounded up; 0 for none ("max", -1, unreadable).
unsigned Quota(std::string_view quota, std::string_view period) {
  long long q = 0, p = 0;
  if (!Number(Trimmed(quota), q) || !Number(Trimmed(period), p) || q <= 0 || p <= 0) return 0;
  // Rounds up: 150000 over 100000 gives 249999 / 100000, so 2.
  return static_cast<unsigned>((q + p - 1) / p);
}

}  // namespace

unsigned CPUQuota(const std::string& root) {
  unsigned best = 0;
  auto tighten = [&best](unsigned v) {
    if (v && (!best || v < best)) best = v;
  };
  const detail::GroupFolders groups = detail::ControlGroupFolders(root, "cpu");
  // v2: "max 100000" or "200000 100000".
  for (const std::string& dir : groups.v2) {
    const std::string max = detail::ReadFile(dir + "/cpu.max");
    // An unreadable file comes back empty, has no space and sets no limit.
    const std::size_t space = max.find(' ');
    if (space != std::string::npos)
      tighten(
          Quota(std::string_view(max).substr(0, space), std::string_view(max).substr(space + 1)));
  }
  for (const std::string& dir : groups.v1)
    tighten(Quota(detail::ReadFile(dir + "/cpu.cfs_quota_us"),
                  detail::ReadFile(dir + "/cpu.cfs_period_us")));
  return best;
}

unsigned UsableCPUs() {
  unsigned n = 0;
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) n = static_cast<unsigned>(CPU_COUNT(&set));
  if (n == 0) n = std::thread::hardware_concurrency();
  // A quota only ever lowers a known count; it is taken as it is when the count is unknown.
  if (const unsigned quota = CPUQuota(); quota && (n == 0 || quota < n)) n = quota;
  return n ? n : 1;
}

}  // namespace base
