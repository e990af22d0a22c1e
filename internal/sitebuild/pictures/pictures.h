#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "internal/sitebuild/cache/file_stamp.h"
#include "internal/sitebuild/problems.h"

namespace sitebuild {

// A picture of a page in the widths the layout shows pictures at, each in
// the source's format and in WebP. GIF and SVG pictures are served as they
// are, in their one size.
struct PictureSet {
  struct Variant {
    int width = 0, height = 0;
    std::string name;  // a file of the page's folder in the asset tree
  };
  std::vector<Variant> own;   // the source's format, narrowest first
  std::vector<Variant> webp;  // the same widths in WebP; empty for WebP, GIF and SVG
  const Variant& largest() const { return own.back(); }
};

// Whether `name` is a picture by its extension (jpg, jpeg, png, webp, gif, svg).
bool IsPictureName(std::string_view name);

// Makes the variants of pictures with libvips into a folder of their own,
// which keeps them from one run to the next: a picture whose file is
// unchanged since then (cache/file_stamp.h) is not made again.
//
// get() reads only a picture's size, so that the pages can be read at
// once; make() then makes every missing variant, on all the threads it is
// given: each variant is a job of its own, and libvips works on one thread
// per job, so that the two do not fight over the cores. A job holds one
// picture of at most the widest width in memory, whatever the source's size.
class Pictures {
 public:
  explicit Pictures(std::filesystem::path dir);

  // The variants of the picture `name` of the page `uid`, read from
  // `source`; nothing, with `problem` set, when it cannot be read. Safe on
  // several threads at once.
  std::optional<PictureSet> get(const std::string& uid, const std::string& name,
                                const std::filesystem::path& source, std::string& problem);
  // Makes the variants that get() found missing, `threads` at a time. A
  // picture that cannot be made is a problem of its file (pages/<uid>/<name>).
  void make(unsigned threads, Problems& problems);
  // Where the variant file `name` of the page `uid` lies.
  std::filesystem::path file(const std::string& uid, const std::string& name) const;
  // Removes the variants no picture of this run asked for and notes what the
  // others were made from; other files at the top of the folder stay.
  void finish();

 private:
  struct Made {
    FileStamp stamp;  // of the source, as the variants were made from it
    int width = 0, height = 0;
  };
  // One width of one picture, in each format it lacks.
  struct Job {
    std::string key;  // "uid/name"
    std::filesystem::path source;
    int width = 0;
    std::vector<std::pair<std::string, std::filesystem::path>> outputs;  // format, file
  };
  std::filesystem::path dir_;
  std::map<std::string, Made> before_, now_;  // by "uid/name"
  std::map<std::string, PictureSet> sets_;    // asked for in this run
  std::set<std::filesystem::path> used_;
  std::vector<Job> jobs_;
  std::mutex mu_;  // of get()
};

}  // namespace sitebuild
