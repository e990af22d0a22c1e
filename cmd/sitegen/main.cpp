// The build-time tool of a site build: reads the owner's site folder and
// writes the page data and asset tree that the server is compiled from
// (internal/sitebuild/output.h). A site with problems makes nothing: every
// problem is reported, relative to the site folder, and the status is 1.
//
//   sitegen SITE_DIR BUILTIN_STATIC_DIR OUT_DIR
#include <vips/vips.h>

#include <cstdio>
#include <string>
#include <vector>

#include "internal/components/translate/resource.h"
#include "internal/sitebuild/output.h"
#include "internal/sitebuild/pictures.h"
#include "internal/sitebuild/site.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: sitegen SITE_DIR BUILTIN_STATIC_DIR OUT_DIR\n");
    return 2;
  }
  const std::filesystem::path site_dir = argv[1], builtin = argv[2], out = argv[3];
  const auto service = translate::New();
  std::vector<std::string> languages;
  for (std::string_view lang : service->SupportedLanguages()) languages.emplace_back(lang);

  sitebuild::Problems problems;
  sitebuild::Pictures pictures(out / "pictures");
  const sitebuild::Site site =
      sitebuild::ReadSite(site_dir, builtin, languages, pictures, problems);
  int status = 0;
  if (!problems.empty()) {
    const std::size_t n = problems.all().size();
    std::fprintf(stderr, "sitegen: the site in %s has %zu problem%s:\n%s", site_dir.c_str(), n,
                 n == 1 ? "" : "s", problems.text().c_str());
    status = 1;
  } else {
    pictures.finish();
    std::string error;
    if (!sitebuild::WriteOutput(site, builtin, pictures, out, error)) {
      std::fprintf(stderr, "sitegen: %s\n", error.c_str());
      status = 1;
    }
  }
  vips_shutdown();
  return status;
}
