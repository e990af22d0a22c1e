#pragma once

#include <vips/vips.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace sitebuild::testing {

// A folder of its own for one test, removed with everything in it.
class TempDir {
 public:
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "sitebuild-test.XXXXXX").string();
    path_ = mkdtemp(tmpl.data()) ? tmpl : std::string();
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }

  // Writes `text` to the file `rel`, making its folders.
  void write(std::string_view rel, std::string_view text) const {
    const std::filesystem::path p = path_ / rel;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
  }

  // A picture of `width` by `height` pixels at `rel`, its format by the name.
  void picture(std::string_view rel, int width, int height) const {
    if (VIPS_INIT("sitebuild-test")) return;  // as Pictures does
    const std::filesystem::path p = path_ / rel;
    std::filesystem::create_directories(p.parent_path());
    VipsImage* black = nullptr;
    VipsImage* grey = nullptr;
    if (vips_black(&black, width, height, "bands", 3, nullptr) == 0 &&
        vips_linear1(black, &grey, 1.0, 96.0, nullptr) == 0)
      vips_image_write_to_file(grey, p.c_str(), nullptr);
    if (grey) g_object_unref(grey);
    if (black) g_object_unref(black);
  }

 private:
  std::filesystem::path path_;
};

}  // namespace sitebuild::testing
