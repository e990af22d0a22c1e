/*
 * Starts from the machine's total memory and lowers it to the smallest limit in the v2 and v1
 * memory control group folders. Zero means unknown throughout, so text without a usable number
 * never wins the minimum.
 */
#include "platform/base/memory_limit.h"

#include <charconv>
#include <string_view>

#include "platform/base/control_groups.h"

namespace base {

namespace {

// A limit file's number; "max" and anything unreadable is no limit.
std::uint64_t ParseLimit(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
  std::uint64_t v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // The whole text must be one number: "max" fails to parse, a value beyond 64 bits is out of
  // range, and trailing characters leave `end` short.
  if (ec != std::errc() || end != text.data() + text.size() || v == 0) return 0;
  return v;
}

std::uint64_t MemTotal(const std::string& root) {
  const std::string meminfo = detail::ReadFile(root + "/proc/meminfo");
  const std::size_t at = meminfo.find("MemTotal:");
  if (at == std::string::npos || (at > 0 && meminfo[at - 1] != '\n')) return 0;
  std::string_view rest = std::string_view(meminfo).substr(at + 9);
  while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  std::uint64_t kb = 0;
  // Stops at the space before "kB"; without digits kb stays 0, which means unknown.
  std::from_chars(rest.data(), rest.data() + rest.size(), kb);
  return kb * 1024;
}

}  // namespace

std::uint64_t MemoryLimit(const std::string& root) {
  std::uint64_t best = MemTotal(root);
  auto tighten = [&best](std::uint64_t v) {
    // While best is 0 there is nothing to compare with, so the first known limit is taken.
    if (v && (!best || v < best)) best = v;
  };
  const detail::GroupFolders groups = detail::ControlGroupFolders(root, "memory");
  for (const std::string& dir : groups.v2)
    tighten(ParseLimit(detail::ReadFile(dir + "/memory.max")));
  for (const std::string& dir : groups.v1)
    tighten(ParseLimit(detail::ReadFile(dir + "/memory.limit_in_bytes")));
  return best;
}

}  // namespace base
