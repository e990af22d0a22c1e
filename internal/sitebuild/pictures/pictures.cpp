#include "internal/sitebuild/pictures/pictures.h"

#include <vips/vips.h>
// After vips.h, which it needs.
#include <vips/vector.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>

#include "internal/sitebuild/cache/file_stamp.h"
#include "platform/base/parallel_for.h"

namespace sitebuild {

namespace {

namespace fs = std::filesystem;

// The widths pictures are made in: from a phone's screen to a wide one at
// twice its pixel density. A picture narrower than one of them gets its own
// width as the last.
constexpr int kWidths[] = {480, 800, 1200, 1600, 2000};
constexpr std::string_view kManifest = "made.txt";
// Its first line: a list of another shape is not read, and its pictures are
// made again.
constexpr std::string_view kManifestVersion = "made 2";

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string Extension(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  const std::size_t slash = name.rfind('/');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
  return Lower(name.substr(dot));
}

bool Resized(std::string_view ext) {
  return ext == ".jpg" || ext == ".jpeg" || ext == ".png" || ext == ".webp";
}

// "img/a.jpg" at 800 in ".webp": "img/a-800w.webp".
std::string VariantName(std::string_view name, int width, std::string_view ext) {
  const std::size_t dot = name.rfind('.');
  return std::string(name.substr(0, dot)) + "-" + std::to_string(width) + "w" + std::string(ext);
}

// libvips keeps one error text for all threads, so that jobs failing at
// once add their lines to it: the first is taken, and a problem stays one
// line.
std::string VipsProblem(std::string_view what) {
  std::string text = vips_error_buffer();
  vips_error_clear();
  text.resize(std::min(text.size(), text.find('\n')));
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return std::string(what) + (text.empty() ? "" : ": " + text);
}

struct Unref {
  void operator()(VipsImage* image) const { g_object_unref(image); }
};
using Image = std::unique_ptr<VipsImage, Unref>;

// The width and height of the picture as it is shown, after its EXIF
// orientation.
bool ShownSize(const fs::path& source, int& width, int& height) {
  Image image(vips_image_new_from_file(source.c_str(), nullptr));
  if (!image) return false;
  width = vips_image_get_width(image.get());
  height = vips_image_get_height(image.get());
  int orientation = 1;
  if (vips_image_get_typeof(image.get(), VIPS_META_ORIENTATION) &&
      !vips_image_get_int(image.get(), VIPS_META_ORIENTATION, &orientation) && orientation >= 5)
    std::swap(width, height);
  return width > 0 && height > 0;
}

std::vector<int> WidthsFor(int width) {
  std::vector<int> ws;
  for (int w : kWidths)
    if (w < width) ws.push_back(w);
  const int last = std::min(width, kWidths[std::size(kWidths) - 1]);
  if (ws.empty() || ws.back() != last) ws.push_back(last);
  return ws;
}

int HeightAt(int width, int w, int h) {
  return std::max(1, static_cast<int>((static_cast<long long>(h) * width + w / 2) / w));
}

// Saves `image` to `to` in the format of `ext`, through a file beside it.
bool Save(VipsImage* image, const fs::path& to, std::string_view ext) {
  const fs::path tmp = to.string() + ".part";
  int failed;
  if (ext == ".webp")
    failed = vips_webpsave(image, tmp.c_str(), "Q", 80, "effort", 4, "strip", TRUE, nullptr);
  else if (ext == ".png")
    failed = vips_pngsave(image, tmp.c_str(), "compression", 9, "strip", TRUE, nullptr);
  else
    failed = vips_jpegsave(image, tmp.c_str(), "Q", 82, "strip", TRUE, "optimize_coding", TRUE,
                           "interlace", TRUE, nullptr);
  if (failed) return false;
  std::error_code ec;
  fs::rename(tmp, to, ec);
  return !ec;
}

// libvips warns through glib's log and names no file. While pictures are
// made, a job's own thread names its picture; libvips's threads warn only of
// the tiles of a read that failed, which its job reports as a problem.
std::atomic<bool> making{false};
thread_local const std::string* making_picture = nullptr;
std::mutex warned_mu;
std::map<std::string, std::set<std::string>> warned;  // by picture

void OnVipsWarning(const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer) {
  if (making_picture) {
    std::lock_guard lock(warned_mu);
    std::istringstream lines(message);
    for (std::string line; std::getline(lines, line);)
      if (!line.empty() && !line.starts_with("read gave ")) warned[*making_picture].insert(line);
  } else if (!making) {
    g_log_default_handler(domain, level, message, nullptr);
  }
}

}  // namespace

bool IsPictureName(std::string_view name) {
  const std::string ext = Extension(name);
  return Resized(ext) || ext == ".gif" || ext == ".svg";
}

Pictures::Pictures(fs::path dir) : dir_(std::move(dir)) {
  // A failure to start shows in the problem of the first picture.
  VIPS_INIT("sitegen");
  static std::once_flag logged;
  std::call_once(logged,
                 [] { g_log_set_handler("VIPS", G_LOG_LEVEL_WARNING, OnVipsWarning, nullptr); });
  // A picture read again is read from its file, not from libvips' cache of
  // operations, which does not look at the file's time.
  vips_cache_set_max(0);
  // No run-time compiled vector code: liborc frees it without a lock, and
  // with pictures made on many threads a build crashed inside liborc. The
  // plain loops cost about 4% more time per picture.
  vips_vector_set_enabled(FALSE);
  std::ifstream in(dir_ / kManifest);
  std::string line;
  if (!std::getline(in, line) || line != kManifestVersion) return;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string key;
    if (!std::getline(fields, key, '\t')) continue;
    Made m;
    auto stamp = ReadStamp(fields);
    if (stamp && fields >> m.width >> m.height) {
      m.stamp = *stamp;
      before_[key] = m;
    }
  }
}

fs::path Pictures::file(const std::string& uid, const std::string& name) const {
  return dir_ / uid / name;
}

std::optional<PictureSet> Pictures::get(const std::string& uid, const std::string& name,
                                        const fs::path& source, std::string& problem) {
  const std::string ext = Extension(name);
  if (!IsPictureName(name)) {
    problem = "\"" + name + "\" is not a picture (jpg, jpeg, png, webp, gif or svg)";
    return std::nullopt;
  }
  const std::string key = uid + "/" + name;
  std::lock_guard lock(mu_);
  if (auto done = sets_.find(key); done != sets_.end()) return done->second;
  std::error_code ec;
  Made made{StampOf(source).value_or(FileStamp{}), 0, 0};
  auto old = before_.find(key);
  const bool same = old != before_.end() && Unchanged(old->second.stamp, made.stamp);
  if (same) {
    made.width = old->second.width;
    made.height = old->second.height;
  } else if (!ShownSize(source, made.width, made.height)) {
    problem = VipsProblem("\"" + name + "\" cannot be read as a picture");
    return std::nullopt;
  }

  PictureSet set;
  if (!Resized(ext)) {
    set.own.push_back({made.width, made.height, name});
    now_[key] = made;
    return sets_[key] = set;
  }
  std::vector<std::string_view> formats{ext};
  if (ext != ".webp") formats.push_back(".webp");
  for (int w : WidthsFor(made.width)) {
    const int h = HeightAt(w, made.width, made.height);
    Job job{key, source, w, {}};
    for (std::string_view format : formats) {
      PictureSet::Variant v{w, h, VariantName(name, w, format)};
      const fs::path to = file(uid, v.name);
      used_.insert(to);
      (format == ".webp" && ext != ".webp" ? set.webp : set.own).push_back(v);
      if (!same || !fs::exists(to, ec)) job.outputs.emplace_back(format, to);
    }
    if (!job.outputs.empty()) jobs_.push_back(std::move(job));
  }
  now_[key] = made;
  return sets_[key] = set;
}

void Pictures::make(unsigned threads, Problems& problems) {
  vips_concurrency_set(1);
  // The widest first, so that no long job is left to run alone at the end.
  std::stable_sort(jobs_.begin(), jobs_.end(),
                   [](const Job& a, const Job& b) { return a.width > b.width; });
  std::mutex mu;
  std::map<std::string, std::string> failed;  // by picture: the first failure
  making = true;
  base::ParallelFor(jobs_.size(), threads, [&](std::size_t i) {
    const Job& job = jobs_[i];
    making_picture = &job.key;
    // libvips's error text is one for all threads: read under the lock.
    auto fail = [&](const std::string& what) {
      std::lock_guard lock(mu);
      failed.emplace(job.key, VipsProblem(what));
    };
    VipsImage* out = nullptr;
    // A picture cut short is refused, as one that cannot be read is:
    // libvips would fill in what is missing and only warn, naming no file.
    if (vips_thumbnail(job.source.c_str(), &out, job.width, "height", VIPS_MAX_COORD, "fail_on",
                       VIPS_FAIL_ON_TRUNCATED, nullptr)) {
      fail("cannot be resized");
      return;
    }
    // Saved more than once, so held in memory rather than read twice.
    Image resized(vips_image_copy_memory(out));
    g_object_unref(out);
    if (!resized) {
      fail("cannot be resized");
      return;
    }
    std::error_code ec;
    for (const auto& [format, to] : job.outputs) {
      fs::create_directories(to.parent_path(), ec);
      if (!Save(resized.get(), to, format)) {
        fail("cannot be saved as " + format);
        break;
      }
    }
  });
  // The threads have ended; the calling one is no longer making a picture.
  making_picture = nullptr;
  making = false;
  jobs_.clear();
  for (const auto& [key, problem] : failed) {
    problems.add("pages/" + key, 0, "the picture " + problem);
    now_.erase(key);
  }
  for (const auto& [key, texts] : warned)
    if (!failed.contains(key))
      for (const std::string& text : texts)
        std::fprintf(stderr, "sitegen: warning: pages/%s: %s\n", key.c_str(), text.c_str());
  warned.clear();
}

void Pictures::finish() {
  std::error_code ec;
  fs::create_directories(dir_, ec);
  std::vector<fs::path> stale;
  // Variants lie in a folder per page; the files at the top are lists, this
  // one's and the bundle's hashes of what it copies, and stay.
  for (auto it = fs::recursive_directory_iterator(dir_, ec); !ec && it != fs::end(it);
       it.increment(ec))
    if (it.depth() > 0 && it->is_regular_file() && !used_.contains(it->path()))
      stale.push_back(it->path());
  for (const fs::path& p : stale) fs::remove(p, ec);
  std::ofstream out(dir_ / (std::string(kManifest) + ".part"));
  out << kManifestVersion << '\n';
  for (const auto& [key, m] : now_)
    out << key << '\t' << m.stamp << ' ' << m.width << ' ' << m.height << '\n';
  out.close();
  fs::rename(dir_ / (std::string(kManifest) + ".part"), dir_ / kManifest, ec);
}

}  // namespace sitebuild
