#include "platform/base/control_groups.h"

#include <fstream>
#include <sstream>

namespace base::detail {

namespace {

std::vector<std::string_view> Split(std::string_view s, char sep) {
  std::vector<std::string_view> out;
  while (true) {
    std::size_t i = s.find(sep);
    out.push_back(s.substr(0, i));
    if (i == std::string_view::npos) return out;
    s.remove_prefix(i + 1);
  }
}

struct Mount {
  std::string root;   // the part of the hierarchy mounted here
  std::string point;  // where it is mounted
};

// The mounts of the v2 hierarchy and of the v1 controller, from
// /proc/self/mountinfo: "id parent dev root point options ... - type source super".
void FindMounts(const std::string& mountinfo, std::string_view controller, Mount& v2, Mount& v1) {
  for (std::string_view line : Split(mountinfo, '\n')) {
    std::size_t dash = line.find(" - ");
    if (dash == std::string_view::npos) continue;
    std::vector<std::string_view> left = Split(line.substr(0, dash), ' ');
    std::vector<std::string_view> right = Split(line.substr(dash + 3), ' ');
    if (left.size() < 5 || right.size() < 3) continue;
    if (right[0] == "cgroup2" && v2.point.empty()) {
      v2 = {std::string(left[3]), std::string(left[4])};
    } else if (right[0] == "cgroup" && v1.point.empty()) {
      for (std::string_view opt : Split(right[2], ','))
        if (opt == controller) v1 = {std::string(left[3]), std::string(left[4])};
    }
  }
}

// The folder of the group at `path` and of every group above it that the
// mount shows, nearest first.
void AddFolders(const std::string& root, const Mount& m, std::string_view path,
                std::vector<std::string>& out) {
  if (m.point.empty()) return;
  // The group's path is from the hierarchy's root; the mount shows it from m.root.
  std::string_view rel = path;
  if (m.root != "/") {
    if (rel.substr(0, m.root.size()) != m.root) return;
    rel.remove_prefix(m.root.size());
  }
  std::string dir(rel);
  while (true) {
    out.push_back(root + m.point + dir);
    if (dir.empty() || dir == "/") break;
    std::size_t slash = dir.rfind('/');
    dir.resize(slash == std::string::npos ? 0 : slash);
  }
}

}  // namespace

std::string ReadFile(const std::string& path) {
  std::ifstream f(path);
  if (!f) return {};
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

GroupFolders ControlGroupFolders(const std::string& root, std::string_view v1_controller) {
  GroupFolders folders;
  Mount v2, v1;
  FindMounts(ReadFile(root + "/proc/self/mountinfo"), v1_controller, v2, v1);
  // /proc/self/cgroup: "0::path" for v2, "id:controllers:path" for v1.
  const std::string groups = ReadFile(root + "/proc/self/cgroup");
  for (std::string_view line : Split(groups, '\n')) {
    std::vector<std::string_view> f = Split(line, ':');
    if (f.size() < 3) continue;
    std::string_view path = line.substr(f[0].size() + f[1].size() + 2);
    if (f[0] == "0" && f[1].empty()) AddFolders(root, v2, path, folders.v2);
    for (std::string_view c : Split(f[1], ','))
      if (c == v1_controller) AddFolders(root, v1, path, folders.v1);
  }
  return folders;
}

}  // namespace base::detail
