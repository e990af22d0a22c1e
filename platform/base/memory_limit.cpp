#include "platform/base/memory_limit.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sstream>
#include <string_view>
#include <vector>

namespace base {

namespace {

std::string read_file(const std::string& path) {
  std::ifstream f(path);
  if (!f) return {};
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> out;
  while (true) {
    std::size_t i = s.find(sep);
    out.push_back(s.substr(0, i));
    if (i == std::string_view::npos) return out;
    s.remove_prefix(i + 1);
  }
}

// A limit file's number; "max" and anything unreadable is no limit.
std::uint64_t parse_limit(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
  std::uint64_t v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || v == 0) return 0;
  return v;
}

struct Mount {
  std::string root;   // the part of the hierarchy mounted here
  std::string point;  // where it is mounted
};

// The mounts of the v2 hierarchy and of the v1 memory controller, from
// /proc/self/mountinfo: "id parent dev root point options ... - type source super".
void find_mounts(const std::string& mountinfo, Mount& v2, Mount& v1) {
  for (std::string_view line : split(mountinfo, '\n')) {
    std::size_t dash = line.find(" - ");
    if (dash == std::string_view::npos) continue;
    std::vector<std::string_view> left = split(line.substr(0, dash), ' ');
    std::vector<std::string_view> right = split(line.substr(dash + 3), ' ');
    if (left.size() < 5 || right.size() < 3) continue;
    if (right[0] == "cgroup2" && v2.point.empty()) {
      v2 = {std::string(left[3]), std::string(left[4])};
    } else if (right[0] == "cgroup" && v1.point.empty()) {
      for (std::string_view opt : split(right[2], ','))
        if (opt == "memory") v1 = {std::string(left[3]), std::string(left[4])};
    }
  }
}

// The tightest limit in `file` of the group at `path` and of every group
// above it that the mount shows.
std::uint64_t group_limit(const std::string& root, const Mount& m, std::string_view path,
                          const char* file) {
  if (m.point.empty()) return 0;
  // The group's path is from the hierarchy's root; the mount shows it from m.root.
  std::string_view rel = path;
  if (m.root != "/") {
    if (rel.substr(0, m.root.size()) != m.root) return 0;
    rel.remove_prefix(m.root.size());
  }
  std::uint64_t best = 0;
  std::string dir(rel);
  while (true) {
    std::uint64_t v = parse_limit(read_file(root + m.point + dir + "/" + file));
    if (v && (!best || v < best)) best = v;
    if (dir.empty() || dir == "/") break;
    std::size_t slash = dir.rfind('/');
    dir.resize(slash == std::string::npos ? 0 : slash);
  }
  return best;
}

std::uint64_t mem_total(const std::string& root) {
  const std::string meminfo = read_file(root + "/proc/meminfo");
  for (std::string_view line : split(meminfo, '\n')) {
    if (line.substr(0, 9) != "MemTotal:") continue;
    line.remove_prefix(9);
    while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
    std::uint64_t kb = 0;
    std::from_chars(line.data(), line.data() + line.size(), kb);
    return kb * 1024;
  }
  return 0;
}

}  // namespace

std::uint64_t MemoryLimit(const std::string& root) {
  std::uint64_t best = mem_total(root);
  auto tighten = [&best](std::uint64_t v) {
    if (v && (!best || v < best)) best = v;
  };
  Mount v2, v1;
  find_mounts(read_file(root + "/proc/self/mountinfo"), v2, v1);
  // /proc/self/cgroup: "0::path" for v2, "id:controllers:path" for v1.
  const std::string groups = read_file(root + "/proc/self/cgroup");
  for (std::string_view line : split(groups, '\n')) {
    std::vector<std::string_view> f = split(line, ':');
    if (f.size() < 3) continue;
    std::string_view path = line.substr(f[0].size() + f[1].size() + 2);
    if (f[0] == "0" && f[1].empty()) tighten(group_limit(root, v2, path, "memory.max"));
    for (std::string_view c : split(f[1], ','))
      if (c == "memory") tighten(group_limit(root, v1, path, "memory.limit_in_bytes"));
  }
  return best;
}

}  // namespace base
