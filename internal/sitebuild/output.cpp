/*
 * Writes a site's build folder: the asset tree, its listing, and the page data as a C++ source
 * beside a file of raw text. TreeEntries decides what each path of the tree holds, and WriteOutput
 * builds that tree under a temporary name before swapping it in. SiteData then turns the site into
 * constexpr tables, whose strings Texts replaces by offsets into the text file. Source and text
 * file must come from the same run, since the offsets and the array size in the one describe the
 * other.
 */
#include "internal/sitebuild/output.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <tuple>

#include "internal/sitebuild/markup.h"
#include "internal/sitebuild/sitemap.h"

namespace sitebuild {

namespace {

namespace fs = std::filesystem;

// A file of the asset tree: a file on disk, or text made here.
struct Entry {
  // When empty, the entry is made from `text`; otherwise the tree gets a symbolic link to this
  // path.
  fs::path source;
  std::string text;
};

bool WriteFile(const fs::path& path, std::string_view text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  // A stream keeps its error state, so this one test also covers a failed open or write.
  return static_cast<bool>(out.flush());
}

// Writes `text` to `path` through a file beside it, so that `path` is
// either what it was or all of `text`.
bool Replace(const fs::path& path, std::string_view text) {
  // In the same folder, and so on the same file system, where a rename replaces the target in one
  // step.
  const fs::path part = path.string() + ".part";
  std::error_code ec;
  if (!WriteFile(part, text)) return false;
  fs::rename(part, path, ec);
  return !ec;
}

std::map<std::string, Entry> TreeEntries(const Site& site, const fs::path& builtin,
                                         const Pictures& pictures) {
  // Later assignments replace earlier ones at the same path: a static file "robots.txt" takes the
  // place of the generated one, and a page's own files win over static files under its uid.
  // Sources are made absolute because a relative link would be resolved from the link's folder.
  std::map<std::string, Entry> tree;
  for (const std::string& f : ListFiles(builtin)) tree[f] = {fs::absolute(builtin / f), {}};
  tree["sitemap.xml"] = {{}, Sitemap(site)};
  tree["robots.txt"] = {{}, Robots(site)};
  for (const std::string& f : site.static_files)
    tree[f] = {fs::absolute(site.dir / "static" / f), {}};
  for (const Site::Page& page : site.pages) {
    for (const std::string& f : page.files)
      tree[page.uid + "/" + f] = {fs::absolute(page.dir / f), {}};
    for (const std::string& f : page.made)
      tree[page.uid + "/" + f] = {fs::absolute(pictures.file(page.uid, f)), {}};
  }
  return tree;
}

// The texts of the page data, one after the other in one file that the
// generated source includes with .incbin, so that no text of the site stands
// in a C++ source.
class Texts {
 public:
  // Returns the C++ expression for `s`, storing each distinct text once. In a new Texts, "river"
  // gives T(0, 5), then "en" gives T(5, 2), and "river" again gives T(0, 5). Sizes are in bytes,
  // and no separator or zero byte stands between the texts.
  std::string operator()(std::string_view s) {
    if (s.empty()) return "{}";
    auto [it, fresh] = at_.emplace(std::string(s), blob_.size());
    if (fresh) blob_ += s;
    return "T(" + std::to_string(it->second) + ", " + std::to_string(s.size()) + ")";
  }
  const std::string& blob() const { return blob_; }

 private:
  std::string blob_;
  // Where each text stored so far starts in blob_.
  std::map<std::string, std::size_t, std::less<>> at_;
};

// The initializer of one Picture. Its values go by position, so their order must match the
// struct's members. Equal pictures give equal strings, because Texts answers the same text with
// the same offset; SiteData relies on this to find duplicates.
std::string PictureData(const std::string& uid, const PictureSet& set, Texts& t) {
  const PictureSet::Variant& largest = set.largest();
  return "{" + t(FilePath(uid, FallbackVariant(set.own).name)) + ", " + t(Srcset(uid, set.own)) +
         ", " + t(set.webp.empty() ? "" : Srcset(uid, set.webp)) + ", " + t(TileSizes(set)) + ", " +
         t(std::to_string(largest.width)) + ", " + t(std::to_string(largest.height)) + "}";
}

// Builds the rows of all tables in one pass over the pages and one over the languages, then joins
// them into the source. Rows refer to each other by number, so a row's number must be its place in
// the emitted array.
std::string SiteData(const Site& site, const fs::path& blob_path, std::string& blob) {
  Texts t;
  std::string pictures, translations, pages, tiles, homes;
  // The row of each translation in kTranslations, keyed by its address in `site`; the home pages'
  // tiles look it up.
  std::map<const Site::Translation*, std::size_t> index;
  std::map<std::string, std::size_t> picture_index;
  std::size_t n_pictures = 0, n_translations = 0;
  for (const Site::Page& page : site.pages) {
    const std::size_t first = n_translations;
    for (const Site::Translation& tr : page.translations) {
      std::string cover = "nullptr";
      if (tr.cover) {
        // The languages of a page share their cover, most often.
        const std::string data = PictureData(page.uid, *tr.cover, t);
        // On a repeat, emplace keeps the first number, so the cover points at the row already
        // written.
        auto [it, fresh] = picture_index.emplace(data, n_pictures);
        if (fresh) {
          pictures += "    " + data + ",\n";
          ++n_pictures;
        }
        cover = "&kPictures[" + std::to_string(it->second) + "]";
      }
      translations += "    {" + t(page.uid) + ", " + t(tr.lang) + ", " +
                      t("/" + tr.lang + "/" + page.uid) + ", " + t(EscapeHTML(tr.title)) + ", " +
                      t(EscapeHTML(tr.description)) + ", " + cover + ", " +
                      t(EscapeHTML(tr.cover_alt)) + ", " + t(tr.body) + "},\n";
      index[&tr] = n_translations++;
    }
    // A page's translations are neighbours in kTranslations, so a start and a count describe them:
    // after a page with 2, a page with 3 gets {kTranslations + 2, 3}.
    pages += "    {" + t(page.uid) + ", {kTranslations + " + std::to_string(first) + ", " +
             std::to_string(n_translations - first) + "}},\n";
  }
  for (const std::string& lang : site.languages) {
    std::vector<std::pair<const Site::Page*, const Site::Translation*>> listed;
    for (const Site::Page& page : site.pages)
      for (const Site::Translation& tr : page.translations)
        if (tr.lang == lang) listed.emplace_back(&page, &tr);
    std::stable_sort(listed.begin(), listed.end(), [](const auto& a, const auto& b) {
      return std::tie(a.second->weight, a.second->title, a.first->uid) <
             std::tie(b.second->weight, b.second->title, b.first->uid);
    });
    // A language without pages gets an empty span and no array, as C++ has no arrays of length
    // zero.
    std::string span = "{}";
    if (!listed.empty()) {
      const std::string name = "kTiles_" + lang;
      tiles += "constexpr const Translation* " + name + "[] = {";
      for (const auto& [page, tr] : listed)
        tiles += "&kTranslations[" + std::to_string(index[tr]) + "], ";
      tiles += "};\n";
      span = name;
    }
    auto home = site.config.home.find(lang);
    // A missing or empty home title falls back to the site's name; a missing description stays
    // empty.
    const std::string title = home != site.config.home.end() && !home->second.title.empty()
                                  ? home->second.title
                                  : site.config.name;
    const std::string description =
        home != site.config.home.end() ? home->second.description : std::string();
    homes += "    {" + t(lang) + ", " + t(EscapeHTML(title)) + ", " + t(EscapeHTML(description)) +
             ", " + span + "},\n";
  }
  const std::string site_line =
      "constexpr Site kSite{" + t(EscapeHTML(site.config.name)) + ", " + t(site.config.base_url) +
      ", kHomes, " + (site.pages.empty() ? std::string("{}") : std::string("kPages")) + "};\n";
  // Taken only after the last call of `t`, the ones in site_line included, or texts would be
  // missing from the file.
  blob = t.blob();

  // The assembler includes the text file in a read-only section under the label quill_site_text,
  // and popsection returns to the section the compiler was using. extern "C" keeps the declared
  // name equal to the label. As the address of the array is a constant, T can be constexpr, and so
  // can the tables built from it.
  std::string src = "// Generated by cmd/sitegen from " + site.dir.string() +
                    "; rebuilt with the server.\n"
                    "#include <cstddef>\n\n"
                    "#include \"internal/components/page/site.h\"\n\n"
                    "__asm__(\".pushsection .rodata.quill_site_text,\\\"a\\\",@progbits\\n\"\n"
                    "        \"quill_site_text:\\n\"\n"
                    "        \".incbin \\\"" +
                    blob_path.string() +
                    "\\\"\\n\"\n"
                    "        \".popsection\\n\");\n"
                    "extern \"C\" const char quill_site_text[" +
                    std::to_string(blob.size()) +
                    "];\n\n"
                    "namespace page {\n\nnamespace {\n\n"
                    "constexpr std::string_view T(std::size_t at, std::size_t size) {\n"
                    "  return {quill_site_text + at, size};\n}\n\n";
  // Without covers the table is left out; every cover is then nullptr, so nothing names it.
  if (n_pictures > 0) src += "constexpr Picture kPictures[] = {\n" + pictures + "};\n";
  if (n_translations > 0) {
    src += "constexpr Translation kTranslations[] = {\n" + translations + "};\n";
    src += "constexpr SitePage kPages[] = {\n" + pages + "};\n";
  }
  // Each table comes after the ones it points into: tiles after translations, homes after tiles,
  // and kSite last.
  src += tiles + "constexpr SiteHome kHomes[] = {\n" + homes + "};\n" + site_line +
         "\n}  // namespace\n\nconst Site* CompiledSite() { return &kSite; }\n\n"
         "}  // namespace page\n";
  return src;
}

// "d <folder>" and "f <file>" lines for every entry below the top.
std::string Listing(const std::map<std::string, Entry>& tree) {
  std::set<std::string> folders;
  // Adds every folder above a file: "a/b/c.png" gives "a" and "a/b". The set drops repeats.
  for (const auto& [path, entry] : tree)
    for (std::size_t slash = path.find('/'); slash != std::string::npos;
         slash = path.find('/', slash + 1))
      folders.insert(path.substr(0, slash));
  std::vector<std::string> lines;
  for (const std::string& d : folders) lines.push_back("d " + d);
  for (const auto& [path, entry] : tree) lines.push_back("f " + path);
  // Sorts by path, without the two-character prefix, so a folder comes before what it holds.
  std::sort(lines.begin(), lines.end(),
            [](const std::string& a, const std::string& b) { return a.substr(2) < b.substr(2); });
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

}  // namespace

bool WriteOutput(const Site& site, const fs::path& builtin, const Pictures& pictures,
                 const fs::path& out, std::string& error) {
  std::error_code ec;
  const fs::path dir = fs::absolute(out);
  // The path ends up inside a quoted .incbin operand within a C++ string literal, where these
  // characters would end or change the text.
  if (dir.string().find_first_of("\"\\\n") != std::string::npos) {
    error = dir.string() + ": the build folder's path must hold no quote, backslash or line feed";
    return false;
  }
  fs::create_directories(dir, ec);
  const auto tree = TreeEntries(site, builtin, pictures);

  const fs::path next = dir / "tree.next", now = dir / "tree", old = dir / "tree.old";
  // Clears what an interrupted run may have left, so that no stale file gets into the new tree.
  fs::remove_all(next, ec);
  for (const auto& [path, entry] : tree) {
    const fs::path to = next / path;
    fs::create_directories(to.parent_path(), ec);
    // The comma expression makes the link and then yields whether that failed, so both branches
    // are true on failure. The current tree has not been touched yet at this point.
    if (entry.source.empty() ? !WriteFile(to, entry.text)
                             : (fs::create_symlink(entry.source, to, ec), bool(ec))) {
      error = to.string() + ": cannot be written";
      return false;
    }
  }
  // A folder cannot be renamed onto one that has files in it, so "tree.old" is cleared first and
  // the current tree moved aside before the new one takes its name.
  fs::remove_all(old, ec);
  if (fs::exists(now)) fs::rename(now, old, ec);
  fs::rename(next, now, ec);
  if (ec) {
    error = now.string() + ": " + ec.message();
    return false;
  }
  fs::remove_all(old, ec);

  std::string blob;
  const std::string src = SiteData(site, dir / "site_text.bin", blob);
  // Stops at the first failure. The source goes last, so that new offsets are never put beside an
  // old text file.
  if (!Replace(dir / "tree.txt", Listing(tree)) || !Replace(dir / "site_text.bin", blob) ||
      !Replace(dir / "site_data.cpp", src)) {
    error = dir.string() + ": cannot write the page data";
    return false;
  }
  return true;
}

}  // namespace sitebuild
