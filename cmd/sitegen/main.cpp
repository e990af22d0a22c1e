// The site tool: reads an owner's site folder, renders every answer of its
// pages with the server's templates into the site's table of addresses,
// checks its links on that table, and writes it with the site's files and
// the search's index and page of each language into a site bundle: alone,
// for a build of the server that links it in, or appended to a server that
// is built already, which then serves the site with no compiler involved. A site with problems
// makes nothing: every problem is reported, relative to the site folder, and the status is 1.
//
//   sitegen SITE_DIR -o BUNDLE [--pictures DIR] [--jobs N] [--live-reload]
//   sitegen SITE_DIR --onto SERVER -o EXECUTABLE [--pictures DIR] [--jobs N] [--live-reload]
//
// The pictures' variants are kept in DIR (default: the output's path with
// ".pictures" added) and made again only when their picture changes. Pages
// are read and pictures made N at a time (default, and at most: one per CPU
// the tool may run on). --live-reload: every
// whole page carries the script of the development build's live reload,
// for scripts/dev.sh, whose server answers it.
#include <vips/vips.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "internal/components/translate/resource.h"
#include "internal/sitebuild/bundle/onto.h"
#include "internal/sitebuild/bundle/verify.h"
#include "internal/sitebuild/bundle/writer.h"
#include "internal/sitebuild/check/links.h"
#include "internal/sitebuild/check/site_checks.h"
#include "internal/sitebuild/pictures/pictures.h"
#include "internal/sitebuild/read/site.h"
#include "internal/sitebuild/read/tree_files.h"
#include "internal/sitebuild/render/answers.h"
#include "platform/base/cpus.h"
#include "web/resource.h"

namespace {

using std::filesystem::path;

int Usage() {
  std::fprintf(stderr,
               "usage: sitegen SITE_DIR -o BUNDLE [--pictures DIR] [--jobs N] [--live-reload]\n"
               "       sitegen SITE_DIR --onto SERVER -o EXECUTABLE [--pictures DIR] [--jobs N] "
               "[--live-reload]\n");
  return 2;
}

// The paths of the server's own assets, which the site's files may not take.
std::vector<std::string> BuiltinAssets() {
  std::vector<std::string> paths;
  web::GetStaticFS().walk([&](std::string_view path, const ::fs::Node& node, const base::Error&) {
    if (!node.dir) paths.emplace_back(path);
    return base::Error();
  });
  return paths;
}

bool SameBytes(const path& a, const path& b) {
  std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
  if (!fa || !fb) return false;
  return std::equal(std::istreambuf_iterator<char>(fa), {}, std::istreambuf_iterator<char>(fb), {});
}

// Writes the bundle to `out`, whole or not at all. A bundle the same as the
// one there is left unwritten, so that a build linking it does nothing more.
bool WriteAlone(const path& out, const sitebuild::Table& table, const sitebuild::TreeFiles& files,
                const sitebuild::NamedBlobs& blobs, sitebuild::FileHashes& hashes,
                std::string& error) {
  const path part = out.string() + ".part";
  std::FILE* f = std::fopen(part.c_str(), "w+b");
  if (!f) {
    error = part.string() + ": cannot be written";
    return false;
  }
  bool ok = sitebuild::WriteCheckedBundle(table, files, hashes, f, error, blobs);
  ok = std::fclose(f) == 0 && ok;
  std::error_code ec;
  if (ok && SameBytes(part, out))
    std::filesystem::remove(part, ec);
  else if (ok)
    std::filesystem::rename(part, out, ec);
  if (!ok || ec) {
    if (error.empty()) error = out.string() + ": cannot be written";
    std::filesystem::remove(part, ec);
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  path site_dir, out, onto, pictures_dir;
  unsigned jobs = base::UsableCPUs();
  bool live_reload = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const bool has_value = i + 1 < argc;
    if (arg == "-o" && has_value)
      out = argv[++i];
    else if (arg == "--onto" && has_value)
      onto = argv[++i];
    else if (arg == "--pictures" && has_value)
      pictures_dir = argv[++i];
    else if (arg == "--jobs" && has_value && std::atoi(argv[i + 1]) > 0)
      // The work is the CPUs': more threads make nothing sooner, and a
      // few thousand cannot even start.
      jobs = std::min(static_cast<unsigned>(std::atoi(argv[++i])), base::UsableCPUs());
    else if (arg == "--live-reload")
      live_reload = true;
    else if (site_dir.empty() && !arg.starts_with("-"))
      site_dir = arg;
    else
      return Usage();
  }
  if (site_dir.empty() || out.empty()) return Usage();
  if (pictures_dir.empty()) pictures_dir = out.string() + ".pictures";

  // One language service for the whole run: the languages and their texts.
  const auto service = translate::New();
  const std::vector<std::string> builtin = BuiltinAssets();
  sitebuild::Problems problems;
  sitebuild::Pictures pictures(pictures_dir);
  sitebuild::Site site = sitebuild::ReadSite(site_dir, builtin, *service, pictures, problems, jobs);
  sitebuild::CheckSite(site, problems);
  // Rendered even when the reading found problems, so that every problem,
  // those of the links too, is found in one run.
  sitebuild::NamedBlobs blobs;
  const sitebuild::Table table =
      sitebuild::RenderSite(site, *service, problems, live_reload, &blobs);
  const sitebuild::TreeFiles files = sitebuild::SiteFiles(site, pictures);
  sitebuild::CheckLinks(site, table, builtin, files, problems);
  if (problems.empty()) pictures.make(jobs, problems);
  int status = 0;
  if (!problems.empty()) {
    const std::size_t n = problems.all().size();
    std::fprintf(stderr, "sitegen: the site in %s has %zu problem%s:\n%s", site_dir.c_str(), n,
                 n == 1 ? "" : "s", problems.text().c_str());
    status = 1;
  } else {
    pictures.finish();
    // Beside the pictures' variants, which are most of what it knows.
    sitebuild::FileHashes hashes(pictures_dir / "hashes.txt");
    std::string error;
    auto write = [&](std::FILE* f, std::string& err) {
      return sitebuild::WriteCheckedBundle(table, files, hashes, f, err, blobs);
    };
    const bool ok = onto.empty() ? WriteAlone(out, table, files, blobs, hashes, error)
                                 : sitebuild::WriteOnto(onto, out, write, error);
    if (ok) {
      hashes.save();
    } else {
      std::fprintf(stderr, "sitegen: %s\n", error.c_str());
      status = 1;
    }
  }
  vips_shutdown();
  return status;
}
