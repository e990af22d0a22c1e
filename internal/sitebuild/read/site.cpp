/*
 * Reads a whole site folder into a Site. The settings, home texts and static files come first,
 * since the names taken at the root decide which folders below pages/ may be pages. The accepted
 * pages are read in parallel by ReadPage and joined in order, and slugs and tags are checked at
 * the end, when all pages are known. A problem seldom stops the work: just a pages/ that is
 * missing or refused ends it early.
 */
#include "internal/sitebuild/read/site.h"

#include <algorithm>

#include "internal/sitebuild/read/files.h"
#include "internal/sitebuild/read/home_texts.h"
#include "internal/sitebuild/read/names.h"
#include "internal/sitebuild/read/page_names.h"
#include "internal/sitebuild/read/page_reader.h"
#include "platform/base/parallel_for.h"

namespace sitebuild {

namespace fs = std::filesystem;

Site ReadSite(const fs::path& dir, const std::vector<std::string>& builtin,
              const translate::Service& service, Pictures& pictures, Problems& problems,
              unsigned threads) {
  Site site;
  site.dir = dir;
  const SiteFolder folder(dir);
  for (std::string_view lang : service.SupportedLanguages()) site.languages.emplace_back(lang);
  std::sort(site.languages.begin(), site.languages.end());
  site.config = ReadConfig(folder, site.languages, problems);
  site.home_texts = ReadHomeTexts(folder, site.languages, service, problems);
  // static/ may be missing without a problem, unlike pages/ below.
  if (std::string why = folder.outside("static"); !why.empty()) {
    problems.add("static", 0, why);
  } else if (fs::is_directory(dir / "static")) {
    site.static_files = folder.list("static", problems);
    for (const std::string& f : site.static_files)
      if (std::string why = Unservable(f); !why.empty()) problems.add("static/" + f, 0, why);
  }
  site.taken = Taken(builtin, site.languages, site.static_files);
  const TakenNames& taken = site.taken;

  const fs::path pages = dir / "pages";
  if (std::string why = folder.outside("pages"); !why.empty()) {
    problems.add("pages", 0, why);
    return site;
  }
  if (!fs::is_directory(pages)) {
    problems.add("pages", 0, "missing: a folder pages/<uid>/ per page");
    return site;
  }
  std::vector<fs::directory_entry> entries(fs::directory_iterator(pages), {});
  // The file system lists entries in no fixed order; sorting makes pages and problems come out the
  // same in each run.
  std::sort(entries.begin(), entries.end());
  std::vector<std::string> uids;  // of pages whose name may be an address
  for (const fs::directory_entry& e : entries) {
    const std::string uid = e.path().filename().string();
    const std::string rel = "pages/" + uid;
    if (uid.starts_with('.')) continue;
    if (std::string why = folder.outside(rel); !why.empty()) {
      problems.add(rel, 0, why);
      continue;
    }
    if (!e.is_directory()) {
      problems.add(rel, 0,
                   "not a page folder: a page is a folder pages/<uid>/ with " +
                       PageFileNames(site.languages));
      continue;
    }
    // Asked before the rule for names, so that the message says what holds the address. Beside a
    // built-in css/output.css, a folder pages/css ends here.
    if (auto it = taken.find(uid); it != taken.end()) {
      problems.add(rel, 0, "the address /" + uid + "/ is taken by " + it->second);
      continue;
    }
    if (auto it = SitePageNames().find(uid); it != SitePageNames().end()) {
      problems.add(rel, 0, "the address /<lang>/" + uid + " is taken by " + it->second);
      continue;
    }
    if (!IsUID(uid)) {
      problems.add(rel, 0,
                   "the folder's name is the page's address and must be lower-case letters, "
                   "digits and \"-\"");
      continue;
    }
    uids.push_back(uid);
  }

  // The pages are read on `threads` threads, each page with problems of its
  // own, and kept in the order of their folders.
  struct Read {
    std::optional<Site::PageFolder> page;
    Problems problems;
  };
  // Sized before the threads start: each call writes to its own element, and none moves meanwhile.
  std::vector<Read> read(uids.size());
  // `pictures` is shared by the threads, so it must bear being asked by several at once; the
  // problems are kept apart for each page.
  base::ParallelFor(uids.size(), threads, [&](std::size_t i) {
    read[i].page = ReadPage(folder, uids[i], site.languages, service, pictures, read[i].problems);
  });
  // Joined on one thread in the order of uids, whichever page was done first. A page that came
  // back empty still hands over its problems.
  for (Read& r : read) {
    for (const Problem& p : r.problems.all()) problems.add(p.file, p.line, p.message);
    if (r.page) site.pages.push_back(std::move(*r.page));
  }
  CheckSlugs(site, problems);
  CheckTags(site, problems);
  return site;
}

}  // namespace sitebuild
