#pragma once

#include <string>
#include <string_view>
#include <vector>

// The control groups this process is in, as the limits on it are read from
// them. `root` is put before every path read, so a test can lay out a fake
// /proc and /sys.
namespace base::detail {

// The whole text of the file at `path`; empty when it cannot be read.
std::string ReadFile(const std::string& path);

// The folders of the groups whose limits hold for this process: its v2 group
// and the v1 group of the controller `v1_controller` ("memory", "cpu"), each
// followed by every group above it that its mount shows, up to the mount's
// root.
struct GroupFolders {
  std::vector<std::string> v2, v1;
};
GroupFolders ControlGroupFolders(const std::string& root, std::string_view v1_controller);

}  // namespace base::detail
