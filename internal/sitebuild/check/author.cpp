/*
 * Reports a missing author at most once, naming the first dated translation found as the reason; a
 * site without dates may leave the author out.
 */
#include "internal/sitebuild/check/author.h"

namespace sitebuild {

void CheckAuthor(const Site& site, Problems& problems) {
  if (!site.config.author.empty()) return;
  for (const Site::PageFolder& page : site.pages)
    for (const Site::Translation& t : page.translations)
      if (t.date) {
        problems.add("site.yaml", 0,
                     "no \"author\": the feeds of the dated pages name one (" + t.file + ":" +
                         std::to_string(t.date_line) + " has a date)");
        return;
      }
}

}  // namespace sitebuild
