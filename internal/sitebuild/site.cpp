/*
 * Turns a site folder on disk into a Site value, noting what is wrong in Problems and reading on,
 * so that one run reports as much as it can. ReadSite takes the settings and home texts first,
 * then gathers the top-level names already in use, and only then picks the page folders that may
 * have an address. Several threads share those folders; ReadPage sorts a folder's files into page
 * files and own files and hands them to one PageReader, which turns the Markdown into HTML and
 * collects the pictures used. The checks across pages come last, since they need the pages of all
 * threads.
 */
#include "internal/sitebuild/site.h"

#include <algorithm>
#include <atomic>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <thread>

#include "internal/components/translate/resource.h"
#include "internal/sitebuild/addresses.h"
#include "internal/sitebuild/aliases.h"
#include "internal/sitebuild/front_matter.h"
#include "internal/sitebuild/links.h"
#include "internal/sitebuild/markdown.h"
#include "platform/http/path.h"
#include "platform/http/url.h"

namespace sitebuild {

namespace {

namespace fs = std::filesystem;

// Puts the quotes of the problem messages around a name; quotes within the name are left as they
// are.
std::string Quoted(std::string_view s) {
  return "\"" + std::string(s) + "\"";
}

std::string Codes(const std::vector<std::string>& languages) {
  std::string out;
  for (const std::string& l : languages) out += (out.empty() ? "" : ", ") + l;
  return out;
}

// The file names a page may have, for messages: de, en and fr give "index.de.md, index.en.md or
// index.fr.md". The first name is tested for before the last, so a single language gets no " or ".
std::string PageFileNames(const std::vector<std::string>& languages) {
  std::string out;
  for (std::size_t i = 0; i < languages.size(); ++i)
    out += (i == 0                      ? ""
            : i + 1 == languages.size() ? " or "
                                        : ", ") +
           ("index." + languages[i] + ".md");
  return out;
}

// Nothing when the file cannot be opened; an empty file gives an empty string instead. Binary mode
// keeps the bytes as they are on disk.
std::optional<std::string> ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string{std::istreambuf_iterator<char>(in), {}};
}

// Why the file `path` cannot be served at its address, or "". An address
// is percent-encoded, so any byte may stand in it, but a request carries no
// control character, and a name that decodes to a "/" would be a path of
// two names wherever a proxy decodes it.
std::string Unservable(std::string_view path) {
  // The bytes are taken as unsigned: where char is signed, the bytes of "ä" in UTF-8 would be
  // negative and count as below 0x20.
  if (std::any_of(path.begin(), path.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; }))
    return "a name holding a control character cannot be served";
  // Each name between slashes is decoded by itself, so the path's real separators are not mistaken
  // for decoded ones. For "sub%2f/c.txt" the first round looks at "sub%2f", which decodes to
  // "sub/" and is refused. After the last name `start` is one past the size, which ends the loop.
  for (std::size_t start = 0; start <= path.size();) {
    const std::size_t slash = std::min(path.find('/', start), path.size());
    std::string decoded;
    // A name that does not decode, such as "100%.txt", passes: its "%" stands for itself.
    if (http::PercentDecode(path.substr(start, slash - start), decoded) &&
        decoded.find('/') != std::string::npos)
      return "a name holding \"%2F\" cannot be served: it is \"/\" once decoded";
    start = slash + 1;
  }
  return {};
}

// What a text's Markdown is read with in `lang`: the name of each
// heading's link to itself in that language.
Outline OutlineIn(const translate::Service& service, std::string_view lang) {
  Outline outline;
  outline.anchor_label = service.Text(lang, "heading.link");
  return outline;
}

// Reads the translations of one page, and is made once per page. Call read() for each page file
// and then check_made() once: the pictures of all translations gather in made_, and their names
// can only be compared when the set is complete. It keeps references to the page and to `rel`,
// which must outlive it.
class PageReader {
 public:
  PageReader(Site::Page& page, const std::string& rel, const translate::Service& service,
             Pictures& pictures, Problems& problems)
      : page_(page), rel_(rel), service_(service), pictures_(pictures), problems_(problems) {
    // A copy made here, so page.files must be complete before the reader is built; a file added
    // later would count as missing.
    own_.insert(page.files.begin(), page.files.end());
  }

  // Reads one page file; its translation when it is not a draft.
  std::optional<Site::Translation> read(const std::string& lang, const std::string& name) {
    const std::string file = rel_ + "/" + name;
    auto text = ReadFile(page_.dir / name);
    if (!text) {
      problems_.add(file, 0, "cannot be read");
      return std::nullopt;
    }
    auto parsed = ReadPageText(*text, file, problems_);
    if (!parsed) return std::nullopt;
    const FrontMatter& meta = parsed->meta;
    // Set before the cover and the Markdown are read, because picture() looks at it to decide
    // whether to make anything.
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
    if (!meta.cover.empty()) {
      std::string problem;
      // For a draft this can give neither a picture nor a problem; the cover then just stays
      // empty.
      t.cover = picture(meta.cover, problem);
      if (!problem.empty()) problems_.add(file, meta.cover_line, "\"cover\": " + problem);
    }
    t.outline = OutlineIn(service_, lang);
    // The Markdown begins below the front matter, so its first line goes along for problems to be
    // reported at their line of the file.
    t.body = MarkdownToHTML(
        parsed->markdown, [this](const Reference& ref) { return resolve(ref); }, file,
        parsed->markdown_line, problems_, &t.outline);
    // A draft leaves only here, after its Markdown has been read, so that its problems are still
    // reported. Its aliases are not taken over, since they would lead to a page that is not
    // served.
    if (draft_) return std::nullopt;
    for (const FrontMatter::Alias& a : meta.aliases)
      page_.aliases.push_back({a.path, lang, file, a.line});
    return t;
  }

  // The names the pictures' variants take must be free in the folder.
  void check_made() {
    // made_ is in byte order, so the first picture that asks for a variant's name keeps it and the
    // later one is reported. With c.jpg and c.png in use, both may want c-480w.webp: c.jpg gets it
    // and the problem is put on c.png.
    std::map<std::string, std::string> by;  // variant -> picture
    for (const auto& [name, set] : made_) {
      for (const auto* list : {&set.own, &set.webp})
        for (const PictureSet::Variant& v : *list) {
          // A variant with the picture's own name is the file itself, which is served anyway.
          // Without this line it would be reported as a clash with itself, as own_ holds it.
          if (v.name == name) continue;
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
    // The loop adds variants picture by picture, those in the picture's own format before WebP;
    // sorting mixes them into one list in byte order.
    std::sort(page_.made.begin(), page_.made.end());
  }

 private:
  // The picture `written` of the folder, made unless the page is a draft.
  std::optional<PictureSet> picture(std::string_view written, std::string& problem) {
    // own_ is what decides: it holds neither page files nor names that were refused as unservable,
    // so a cover naming those is reported too.
    const std::string name = InFolder(written);
    if (name.empty() || !own_.contains(name)) {
      problem = Quoted(written) + " names no file of the page's folder";
      return std::nullopt;
    }
    if (!IsPictureName(name)) {
      problem = Quoted(written) + " is not a picture (jpg, jpeg, png, webp, gif or svg)";
      return std::nullopt;
    }
    // After the checks of the name, so a draft's wrong names are found although no picture of it
    // is made.
    if (draft_) return std::nullopt;
    auto set = pictures_.get(page_.uid, name, page_.dir / name, problem);
    // A picture used by two translations, or twice in one, is kept once.
    if (set) made_.emplace(name, *set);
    return set;
  }

  // The file of the folder that `ref` names, with what follows its name:
  // decoded, or else as written, for a name that holds "%", "?" or "#".
  std::optional<std::pair<std::string, std::string>> named(const Reference& ref) const {
    // The decoded name goes first. "x%2541.txt" decodes to "x%41.txt" and is found here;
    // "x%41.txt" decodes to "xA.txt", and if that is no file the next line finds it as written.
    // "C#.txt" is split at its "#", so only the whole finds it, and nothing is left over to follow
    // the name.
    if (own_.contains(ref.path)) return std::pair{ref.path, ref.suffix};
    if (own_.contains(ref.undecoded)) return std::pair{ref.undecoded, ref.suffix};
    if (own_.contains(ref.whole)) return std::pair{ref.whole, std::string()};
    return std::nullopt;
  }

  // Answers the Markdown's question where a link or an image leads: a link gets an address with
  // its "?" or "#" part put back, an image the whole markup of its picture.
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
    // Called even when no file was found, since picture() words the problem. If the path is empty,
    // the target as written is shown instead.
    auto set = picture(file ? file->first : ref.path.empty() ? ref.target : ref.path, problem);
    // In a draft there may be neither a problem nor a set; the result is then empty, and the body
    // it goes into is dropped.
    if (!problem.empty())
      r.problem = "image " + problem;
    else if (set)
      r.html = TextPicture(page_.uid, *set, ref.alt, ref.title);
    return r;
  }

  Site::Page& page_;
  const std::string& rel_;
  const translate::Service& service_;
  Pictures& pictures_;
  Problems& problems_;
  // The page's files as ListFiles names them, without the page files themselves.
  std::set<std::string> own_;
  std::map<std::string, PictureSet> made_;
  // Belongs to the page file being read; read() sets it anew for each.
  bool draft_ = false;
};

// A home text has no folder of its own: what it links to it names from the
// root, where the link checks find it.
Resolved NoFolder(const Reference& ref) {
  // Whatever reaches this resolver is a problem; only the message differs between an image and a
  // link.
  if (ref.image)
    return {.problem = "image " + Quoted(ref.target) +
                       ": a home text has no pictures of its own; a page's are in its folder"};
  return {.problem = Quoted(ref.target) +
                     " names no file: a home text has no folder of its own, and a page's file "
                     "is linked as /<uid>/<file>"};
}

// home.<lang>.md of the site folder, for each language that has one.
std::vector<Site::HomeText> ReadHomeTexts(const fs::path& dir,
                                          const std::vector<std::string>& languages,
                                          const translate::Service& service, Problems& problems) {
  std::vector<Site::HomeText> texts;
  std::error_code ec;
  // This pass only looks for files in languages the site does not have. The texts are read in the
  // second pass, which follows the order of `languages` and not that of the folder.
  for (const fs::directory_entry& e : fs::directory_iterator(dir, ec)) {
    const std::string name = e.path().filename().string();
    // "home." and ".md" are 8 characters together, so a longer name has something between them.
    // "home.md" has 7, the two sharing a dot, and is passed over.
    if (!name.starts_with("home.") || !name.ends_with(".md") || name.size() <= 8) continue;
    // "home.de.md" has 10 characters: 2 of them from position 5 are "de".
    const std::string lang = name.substr(5, name.size() - 8);
    if (std::find(languages.begin(), languages.end(), lang) == languages.end())
      problems.add(name, 0,
                   Quoted(lang) + " is not a language of the site (" + Codes(languages) + ")");
  }
  for (const std::string& lang : languages) {
    Site::HomeText home{lang, "home." + lang + ".md", {}, OutlineIn(service, lang)};
    if (!fs::exists(dir / home.file)) continue;
    auto text = ReadFile(dir / home.file);
    if (!text) {
      problems.add(home.file, 0, "cannot be read");
      continue;
    }
    std::string_view markdown = *text;
    // A byte order mark at the start is not part of the text and would otherwise stand before the
    // first line's Markdown.
    if (markdown.starts_with("\xEF\xBB\xBF")) markdown.remove_prefix(3);
    home.body = MarkdownToHTML(markdown, NoFolder, home.file, 1, problems, &home.outline);
    texts.push_back(std::move(home));
  }
  return texts;
}

// The feeds name an author, which site.yaml gives once a page has a date.
void CheckAuthor(const Site& site, Problems& problems) {
  if (!site.config.author.empty()) return;
  for (const Site::Page& page : site.pages)
    for (const Site::Translation& t : page.translations)
      if (t.date) {
        // The first dated translation is enough of an example, so there is one problem however
        // many pages have dates.
        problems.add("site.yaml", 0,
                     "no \"author\": the feeds of the dated pages name one (" + t.file + ":" +
                         std::to_string(t.date_line) + " has a date)");
        return;
      }
}

}  // namespace

bool IsUID(std::string_view uid) {
  // Plain ranges rather than the character classes of the locale: bytes outside ASCII and capitals
  // fail everywhere alike.
  return !uid.empty() && std::all_of(uid.begin(), uid.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
  });
}

std::vector<std::string> ListFiles(const fs::path& dir) {
  std::vector<std::string> files;
  std::error_code ec;
  // With an error code in place of exceptions, a folder that does not exist gives an empty list.
  for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    if (it->path().filename().string().starts_with('.')) {
      // Skipping the entry alone would still walk into the folder and list what is below it.
      if (it->is_directory()) it.disable_recursion_pending();
      continue;
    }
    if (it->is_regular_file()) files.push_back(it->path().lexically_relative(dir).generic_string());
  }
  // A directory is walked in no set order; sorting makes the result the same on each run.
  std::sort(files.begin(), files.end());
  return files;
}

namespace {

// Reads the page in the folder `dir`; nothing when no translation of it is
// left to serve.
std::optional<Site::Page> ReadPage(const fs::path& dir, const std::vector<std::string>& languages,
                                   const translate::Service& service, Pictures& pictures,
                                   Problems& problems) {
  Site::Page page;
  page.uid = dir.filename().string();
  page.dir = dir;
  const std::string rel = "pages/" + page.uid;
  std::vector<std::pair<std::string, std::string>> page_files;  // language, name
  for (const std::string& f : ListFiles(dir)) {
    // Only at the top of the folder: "sub/index.en.md" is one of the page's own files, and so is
    // "index.md", which has no language between "index." and ".md" (9 characters together).
    if (f.find('/') == std::string::npos && f.starts_with("index.") && f.ends_with(".md") &&
        f.size() > 9) {
      // "index.de.md" has 11 characters: 2 of them from position 6 are "de".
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
  // Built only now, when the loop above has filled page.files, which the reader copies.
  PageReader reader(page, rel, service, pictures, problems);
  for (const auto& [lang, name] : page_files)
    if (auto t = reader.read(lang, name)) page.translations.push_back(std::move(*t));
  reader.check_made();
  if (page.translations.empty()) return std::nullopt;
  return page;
}

}  // namespace

Site ReadSite(const fs::path& dir, const std::vector<std::string>& builtin,
              std::vector<std::string> languages, Pictures& pictures, Problems& problems,
              unsigned threads) {
  Site site;
  site.dir = dir;
  // Sorted before anything uses them, so the order in which the caller names the languages has no
  // effect.
  std::sort(languages.begin(), languages.end());
  site.languages = languages;
  site.config = ReadConfig(dir, site.languages, problems);
  const std::shared_ptr<const translate::Service> service = translate::New();
  site.home_texts = ReadHomeTexts(dir, site.languages, *service, problems);

  // Names at the top of the asset tree are its routes, and so are language codes.
  std::map<std::string, std::string> taken;  // name -> what takes it
  // Only the first name of a path matters: "css/output.css" takes "css". emplace keeps an earlier
  // entry, so a name that is both built in and in static/ is reported as the asset.
  for (const std::string& f : builtin)
    taken.emplace(f.substr(0, f.find('/')), "the asset /" + f.substr(0, f.find('/')));
  taken.emplace("sitemap.xml", "the asset /sitemap.xml");
  for (const std::string& l : site.languages) taken.emplace(l, "the language /" + l + "/");
  if (fs::is_directory(dir / "static")) {
    site.static_files = ListFiles(dir / "static");
    for (const std::string& f : site.static_files) {
      if (std::string why = Unservable(f); !why.empty()) problems.add("static/" + f, 0, why);
      taken.emplace(f.substr(0, f.find('/')), "static/" + f.substr(0, f.find('/')));
    }
  }

  const fs::path pages = dir / "pages";
  if (!fs::is_directory(pages)) {
    problems.add("pages", 0, "missing: a folder pages/<uid>/ per page");
    return site;
  }
  // Sorted by path, which fixes the order of the pages and of their problems.
  std::vector<fs::directory_entry> entries(fs::directory_iterator(pages), {});
  std::sort(entries.begin(), entries.end());
  std::vector<fs::path> folders;  // of pages whose name may be an address
  for (const fs::directory_entry& e : entries) {
    const std::string uid = e.path().filename().string();
    const std::string rel = "pages/" + uid;
    if (uid.starts_with('.')) continue;
    if (!e.is_directory()) {
      problems.add(rel, 0,
                   "not a page folder: a page is a folder pages/<uid>/ with " +
                       PageFileNames(site.languages));
      continue;
    }
    // Before the check of the letters, so that a folder called "robots.txt" is told what has its
    // address and not just that the name is malformed.
    if (auto it = taken.find(uid); it != taken.end()) {
      problems.add(rel, 0, "the address /" + uid + "/ is taken by " + it->second);
      continue;
    }
    if (!IsUID(uid)) {
      problems.add(rel, 0,
                   "the folder's name is the page's address and must be lower-case letters, "
                   "digits and \"-\"");
      continue;
    }
    folders.push_back(e.path());
  }

  // The pages are read on `threads` threads, each page with problems of its
  // own, and kept in the order of their folders.
  struct Read {
    std::optional<Site::Page> page;
    Problems problems;
  };
  // Sized once, before the threads start: each writes only to the elements it has drawn, and none
  // of them moves.
  std::vector<Read> read(folders.size());
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    // fetch_add gives each index to one thread. A thread stops at its first index past the end.
    for (std::size_t i; (i = next.fetch_add(1)) < folders.size();)
      read[i].page = ReadPage(folders[i], site.languages, *service, pictures, read[i].problems);
  };
  std::vector<std::thread> pool;
  // Counts from 1 because this thread works too: 8 threads and 24 folders start 7 more, 8 threads
  // and 3 folders start 2. Zero threads count as one.
  for (unsigned t = 1; t < std::min<std::size_t>(std::max(1u, threads), folders.size()); ++t)
    pool.emplace_back(work);
  work();
  for (std::thread& t : pool) t.join();
  // Merged in the order of the folders, whichever thread was done first, and only after the joins,
  // when no thread writes any more.
  for (Read& r : read) {
    for (const Problem& p : r.problems.all()) problems.add(p.file, p.line, p.message);
    if (r.page) site.pages.push_back(std::move(*r.page));
  }
  // `taken` goes along because an old address can collide with the same top-level names as a page.
  CheckAliases(site, taken, problems);
  CheckAuthor(site, problems);
  CheckLinks(site, builtin, problems);
  return site;
}

}  // namespace sitebuild
