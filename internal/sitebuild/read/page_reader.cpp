/*
 * Turns one folder below pages/ into a Site::PageFolder. ReadPage parts the folder's listing into
 * page files and files to serve, then one PageReader reads the page files in turn: front matter
 * first, then the Markdown, whose links and images it resolves against the names in the folder.
 * The pictures met on the way gather in the reader, and their variants' names are judged once the
 * last language is read. A mistake goes to the problems, and reading goes on where it can.
 */
#include "internal/sitebuild/read/page_reader.h"

#include <algorithm>
#include <map>
#include <set>

#include "internal/sitebuild/markdown/markdown.h"
#include "internal/sitebuild/read/addresses.h"
#include "internal/sitebuild/read/files.h"
#include "internal/sitebuild/read/front_matter.h"
#include "internal/sitebuild/read/names.h"

namespace sitebuild {

namespace fs = std::filesystem;

Outline OutlineIn(const translate::Service& service, std::string_view lang) {
  Outline outline;
  outline.anchor_label = service.Text(lang, "heading.link");
  return outline;
}

namespace {

// Serves all languages of one page, so that a picture shown in several of them counts once. Call
// read once per page file, then check_made once: a second call would add the variants' names
// again.
class PageReader {
 public:
  PageReader(const SiteFolder& folder, Site::PageFolder& page, const std::string& rel,
             const translate::Service& service, Pictures& pictures, Problems& problems)
      : folder_(folder),
        page_(page),
        rel_(rel),
        service_(service),
        pictures_(pictures),
        problems_(problems) {
    // A copy of the names at this moment: page.files must be complete before the reader is made,
    // or later files would be taken for missing.
    own_.insert(page.files.begin(), page.files.end());
  }

  // Reads one page file; its translation when it is not a draft.
  std::optional<Site::Translation> read(const std::string& lang, const std::string& name) {
    const std::string file = rel_ + "/" + name;
    auto text = folder_.text(file, problems_);
    if (!text) return std::nullopt;
    auto parsed = ReadPageText(*text, file, problems_);
    if (!parsed) return std::nullopt;
    const FrontMatter& meta = parsed->meta;
    // Set before the cover and the Markdown are read, since picture() looks at it, and set anew
    // for each file, since one language may be a draft and the next not.
    draft_ = meta.draft;

    Site::Translation t;
    t.lang = lang;
    t.file = file;
    t.title = meta.title;
    t.description = meta.description;
    t.cover_alt = meta.cover_alt;
    t.weight = meta.weight;
    t.date = meta.date;
    t.updated = meta.updated;
    t.date_line = meta.date_line;
    t.slug = meta.slug;
    t.slug_line = meta.slug_line;
    for (const FrontMatter::Tag& tag : meta.tags) t.tags.push_back({tag.key, tag.line});
    t.search = meta.search;
    if (!meta.cover.empty()) {
      std::string problem;
      t.cover = picture(meta.cover, problem);
      if (!problem.empty()) problems_.add(file, meta.cover_line, "\"cover\": " + problem);
    }
    t.outline = OutlineIn(service_, lang);
    t.body = MarkdownToHTML(
        parsed->markdown, [this](const Reference& ref) { return resolve(ref); }, file,
        parsed->markdown_line, problems_, &t.outline);
    // A draft is dropped this late so that mistakes in its Markdown are still reported. Its
    // aliases are not added.
    if (draft_) return std::nullopt;
    for (const FrontMatter::Alias& a : meta.aliases)
      page_.aliases.push_back({a.path, lang, file, a.line});
    return t;
  }

  // The names the pictures' variants take must be free in the folder.
  void check_made() {
    std::map<std::string, std::string> by;  // variant -> picture
    for (const auto& [name, set] : made_) {
      for (const auto* list : {&set.own, &set.webp})
        for (const PictureSet::Variant& v : *list) {
          // A variant may be the picture's own file, which is in own_ and would otherwise be
          // reported as a clash with itself.
          if (v.name == name) continue;
          // A free name goes to the first picture that asks, in the order of their names. If c.jpg
          // and c.png are both made 480 wide, c.jpg takes c-480w.webp and c.png is reported.
          if (own_.contains(v.name))
            problems_.add(rel_ + "/" + v.name, 0,
                          "the picture " + Quoted(name) +
                              " is made in this name, which a file of the folder has already");
          else if (auto [it, fresh] = by.emplace(v.name, name); !fresh)
            problems_.add(rel_ + "/" + name, 0,
                          "the pictures " + Quoted(it->second) + " and " + Quoted(name) +
                              " would both be made as " + Quoted(v.name));
          else
            page_.made.push_back(v.name);
        }
    }
    // The loop goes picture by picture, own format before WebP; sorting puts c-480w.webp before
    // c-800w.jpg.
    std::sort(page_.made.begin(), page_.made.end());
  }

 private:
  // The picture `written` of the folder, made unless the page is a draft.
  std::optional<PictureSet> picture(std::string_view written, std::string& problem) {
    const std::string name = InFolder(written);
    if (name.empty() || !own_.contains(name)) {
      problem = Quoted(written) + " names no file of the page's folder";
      return std::nullopt;
    }
    if (!IsPictureName(name)) {
      problem = Quoted(written) + " is not a picture (jpg, jpeg, png, webp, gif or svg)";
      return std::nullopt;
    }
    // The name is checked first, so a draft's wrong picture names are reported though no picture
    // is asked for. This returns nothing with `problem` empty, so callers must look at `problem`
    // to tell a failure.
    if (draft_) return std::nullopt;
    auto set = pictures_.get(page_.uid, name, page_.dir / name, problem);
    if (set) made_.emplace(name, *set);
    return set;
  }

  // The file of the folder that `ref` names, with what follows its name:
  // decoded, or else as written, for a name that holds "%", "?" or "#".
  std::optional<std::pair<std::string, std::string>> named(const Reference& ref) const {
    // The decoded name wins over the others: "C%23.txt#top" finds the file C#.txt with "#top"
    // after it. "x%41.txt" decodes to xA.txt, and if the folder has no such file, the undecoded
    // name is tried.
    if (own_.contains(ref.path)) return std::pair{ref.path, ref.suffix};
    if (own_.contains(ref.undecoded)) return std::pair{ref.undecoded, ref.suffix};
    // "C#.txt" is split at the "#", so neither part names the file and the whole does; nothing is
    // then left to follow the name.
    if (own_.contains(ref.whole)) return std::pair{ref.whole, std::string()};
    return std::nullopt;
  }

  Resolved resolve(const Reference& ref) {
    Resolved r;
    const auto file = named(ref);
    if (!ref.image) {
      if (!file)
        r.problem = Quoted(ref.target) + " names no file of the page's folder";
      else
        r.target = FilePath(page_.uid, file->first) + file->second;
      return r;
    }
    std::string problem;
    // With no file found, the decoded path goes in, or the target when that path is empty, so that
    // picture() can word the problem.
    auto set = picture(file ? file->first : ref.path.empty() ? ref.target : ref.path, problem);
    // For a good picture of a draft neither branch is taken and the result stays empty.
    if (!problem.empty())
      r.problem = "image " + problem;
    else if (set)
      r.html = TextPicture(page_.uid, *set, ref.alt, ref.title);
    return r;
  }

  // References to the caller's objects: a reader must not outlive the ReadPage call that makes it.
  const SiteFolder& folder_;
  Site::PageFolder& page_;
  const std::string& rel_;
  const translate::Service& service_;
  Pictures& pictures_;
  Problems& problems_;
  std::set<std::string> own_;
  std::map<std::string, PictureSet> made_;
  bool draft_ = false;
};

}  // namespace

std::optional<Site::PageFolder> ReadPage(const SiteFolder& folder, const std::string& uid,
                                         const std::vector<std::string>& languages,
                                         const translate::Service& service, Pictures& pictures,
                                         Problems& problems) {
  Site::PageFolder page;
  page.uid = uid;
  const std::string rel = "pages/" + page.uid;
  page.dir = folder.path(rel);
  std::vector<std::pair<std::string, std::string>> page_files;  // language, name
  for (const std::string& f : folder.list(rel, problems)) {
    // "index." and ".md" are 9 characters together: "index.de.md" has 11, so substr(6, 2) gives
    // "de". "index.md" has 8 and passes both name tests by sharing its dot; the length test keeps
    // the subtraction from wrapping round and leaves it an ordinary file.
    if (f.find('/') == std::string::npos && f.starts_with("index.") && f.ends_with(".md") &&
        f.size() > 9) {
      const std::string lang = f.substr(6, f.size() - 9);
      if (std::find(languages.begin(), languages.end(), lang) == languages.end())
        problems.add(rel + "/" + f, 0,
                     Quoted(lang) + " is not a language of the site (" + Codes(languages) + ")");
      else
        page_files.emplace_back(lang, f);
      continue;
    }
    if (std::string why = Unservable(f); !why.empty()) {
      problems.add(rel + "/" + f, 0, why);
      continue;
    }
    page.files.push_back(f);
  }
  if (page_files.empty()) {
    problems.add(rel, 0, "no page file: " + PageFileNames(languages));
    return std::nullopt;
  }
  PageReader reader(folder, page, rel, service, pictures, problems);
  for (const auto& [lang, name] : page_files)
    if (auto t = reader.read(lang, name)) page.translations.push_back(std::move(*t));
  reader.check_made();
  // A page of drafts alone is left out without a problem.
  if (page.translations.empty()) return std::nullopt;
  return page;
}

}  // namespace sitebuild
