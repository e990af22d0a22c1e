/*
 * Reads the home.<lang>.md files of a site folder and renders them to HTML. ReadHomeTexts first
 * goes over the folder to report files whose language the site lacks, then over `languages`, so
 * the result has that list's order and not the directory's. NoFolder answers the references it is
 * given with a problem each time.
 */
#include "internal/sitebuild/read/home_texts.h"

#include <algorithm>

#include "internal/sitebuild/markdown/markdown.h"
#include "internal/sitebuild/read/files.h"
#include "internal/sitebuild/read/names.h"
#include "internal/sitebuild/read/page_reader.h"

namespace sitebuild {

namespace fs = std::filesystem;

namespace {

// A home text has no folder of its own: what it links to it names from the
// root, where the link checks find it.
Resolved NoFolder(const Reference& ref) {
  if (ref.image)
    return {.problem = "image " + Quoted(ref.target) +
                       ": a home text has no pictures of its own; a page's are in its folder"};
  return {.problem = Quoted(ref.target) +
                     " names no file: a home text has no folder of its own, and a page's file "
                     "is linked as /<uid>/<file>"};
}

}  // namespace

std::vector<Site::HomeText> ReadHomeTexts(const SiteFolder& folder,
                                          const std::vector<std::string>& languages,
                                          const translate::Service& service, Problems& problems) {
  std::vector<Site::HomeText> texts;
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator(folder.path(""), ec)) {
    const std::string name = e.path().filename().string();
    // "home." and ".md" take 8 characters, so a longer name has a language between them:
    // "home.de.md" has 10 and gives substr(5, 2), "de". "home.md" passes both other tests with 7,
    // and 7 - 8 would wrap around.
    if (!name.starts_with("home.") || !name.ends_with(".md") || name.size() <= 8) continue;
    const std::string lang = name.substr(5, name.size() - 8);
    if (std::find(languages.begin(), languages.end(), lang) == languages.end())
      problems.add(name, 0,
                   Quoted(lang) + " is not a language of the site (" + Codes(languages) + ")");
  }
  for (const std::string& lang : languages) {
    Site::HomeText home{lang, "home." + lang + ".md", {}, OutlineIn(service, lang)};
    // A language need not have a home text, so a file that is absent is skipped before folder.text
    // could report it.
    if (!fs::exists(folder.path(home.file), ec)) continue;
    auto text = folder.text(home.file, problems);
    if (!text) continue;
    std::string_view markdown = *text;
    if (markdown.starts_with("\xEF\xBB\xBF")) markdown.remove_prefix(3);
    home.body = MarkdownToHTML(markdown, NoFolder, home.file, 1, problems, &home.outline);
    texts.push_back(std::move(home));
  }
  return texts;
}

}  // namespace sitebuild
