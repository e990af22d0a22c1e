/*
 * Collects a site's files and writes them with its answers as one bundle. SiteFiles maps paths in
 * the tree to a source on disk or to text made here. WriteBundle works in two passes: Layout first
 * gives each piece its offset from sizes alone, then Body writes the pieces and sums them as they
 * go by. Both passes must go through the pieces in the same order, since nothing else ties an
 * offset in the index to the bytes written there. The header is written twice, as its checksum is
 * known only at the end.
 */
#include "internal/sitebuild/bundle_writer.h"

#include <cstring>
#include <fstream>
#include <vector>

#include "internal/components/page/bundle_format.h"
#include "internal/sitebuild/feed.h"
#include "internal/sitebuild/sitemap.h"
#include "internal/sitebuild/stylesheet.h"

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace sitebuild {

namespace {

namespace fs = std::filesystem;
namespace bundle = page::bundle;

// The bytes after the header, in the order they are written, with the
// checksum of what has been written so far.
class Body {
 public:
  explicit Body(std::FILE* out) : out_(out) { XXH3_64bits_reset(&state_); }

  bool put(const void* data, std::size_t n) {
    XXH3_64bits_update(&state_, data, n);
    return std::fwrite(data, 1, n, out_) == n;
  }
  // Writes the value's bytes as they lie in memory, so T must be a plain struct or number without
  // pointers.
  template <class T>
  bool put(const T& v) {
    return put(&v, sizeof v);
  }
  // Copies the file at `path`, which must hold `size` bytes.
  bool copy(const fs::path& path, std::uint64_t size) {
    // Reads no more than `size` bytes, in pieces of up to 1 MiB. A file that has grown since it
    // was measured is cut at `size`; one that has shrunk gives false, because the offsets after it
    // would no longer hold.
    std::ifstream in(path, std::ios::binary);
    std::vector<char> buf(1 << 20);
    while (size > 0 && in) {
      in.read(buf.data(), static_cast<std::streamsize>(std::min<std::uint64_t>(size, buf.size())));
      const auto got = static_cast<std::size_t>(in.gcount());
      if (got == 0 || !put(buf.data(), got)) return false;
      size -= got;
    }
    return size == 0;
  }
  std::uint64_t checksum() const { return XXH3_64bits_digest(&state_); }

 private:
  std::FILE* out_;
  // xxHash needs its XXH3 state aligned to 64 bytes.
  alignas(64) XXH3_state_t state_;
};

// Where each piece of the data goes: laid out before anything is written,
// so that the index, which comes first, can name it.
class Layout {
 public:
  // `first` is the offset of the first piece, counted from the start of the bundle and not of the
  // stream.
  explicit Layout(std::uint64_t first) : next_(first) {}
  // Pieces lie end to end without padding: from 100 on, sizes 5, 0 and 7 give offsets 100, 105 and
  // 105, and end() is then 112.
  bundle::Blob add(std::uint64_t size) {
    const bundle::Blob b{next_, size};
    next_ += size;
    return b;
  }
  std::uint64_t end() const { return next_; }

 private:
  std::uint64_t next_;
};

}  // namespace

// Later assignments replace earlier ones of the same path, so the order here is a precedence: a
// static file "robots.txt" takes the place of the generated one, and a page's made file that of
// its own file of the same name.
std::map<std::string, TreeFile> SiteFiles(const Site& site, const Pictures& pictures) {
  std::map<std::string, TreeFile> tree;
  tree["sitemap.xml"] = {{}, Sitemap(site)};
  tree["robots.txt"] = {{}, Robots(site)};
  tree["css/output.css"] = {{}, SiteStylesheet()};
  for (const std::string& lang : site.languages)
    if (HasFeed(site, lang)) tree[FeedPath(lang)] = {{}, Feed(site, lang), std::string(kFeedType)};
  // An entry with a source has no text; WriteBundle tells the two kinds apart by whether the
  // source is empty. Absolute paths stay right if the working directory changes before they are
  // read.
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

// `out` must be seekable, since the header is written again at `start`. The bundle may begin
// anywhere in the stream, but is taken to run to its end, where the stream is left.
bool WriteBundle(const Answers& answers, const std::map<std::string, TreeFile>& files,
                 std::FILE* out, std::string& error) {
  const long start = std::ftell(out);
  if (start < 0) {
    error = "cannot write the bundle: " + std::string(std::strerror(errno));
    return false;
  }
  const bundle::Index counts{static_cast<std::uint32_t>(files.size()),
                             static_cast<std::uint32_t>(answers.answers.size()),
                             static_cast<std::uint32_t>(answers.pages.size()),
                             static_cast<std::uint32_t>(answers.languages.size()),
                             static_cast<std::uint32_t>(answers.aliases.size()),
                             0};
  // Must add up to exactly the bytes of the counts and entries put below; a kind of entry missing
  // here would shift the data against its offsets.
  const std::uint64_t index_size =
      sizeof counts + counts.files * sizeof(bundle::File) +
      counts.answers * sizeof(bundle::Answer) + counts.pages * sizeof(bundle::Page) +
      counts.languages * sizeof(bundle::Language) + counts.aliases * sizeof(bundle::Alias);
  Layout data(sizeof(bundle::Header) + index_size);

  // The texts the index names, the answers, then the files, largest last.
  std::vector<bundle::File> file_entries;
  std::vector<std::uint64_t> sizes;
  // The file's bytes stay an empty blob until its size is known further down. Braced initializers
  // are evaluated left to right, so the path is laid out before the type, as they are written
  // later.
  for (const auto& [path, f] : files)
    file_entries.push_back({data.add(path.size()), {}, data.add(f.type.size())});
  std::vector<bundle::Page> page_entries;
  for (const Answers::Page& p : answers.pages)
    page_entries.push_back(
        {data.add(p.lang.size()), data.add(p.uid.size()), static_cast<std::uint32_t>(p.answer), 0});
  std::vector<bundle::Language> language_entries;
  for (const Answers::Language& l : answers.languages)
    language_entries.push_back({data.add(l.lang.size()), static_cast<std::uint32_t>(l.home),
                                static_cast<std::uint32_t>(l.not_found)});
  std::vector<bundle::Alias> alias_entries;
  for (const Answers::Alias& a : answers.aliases)
    alias_entries.push_back({data.add(a.path.size()), data.add(a.target.size())});
  std::vector<bundle::Answer> answer_entries;
  for (const Answers::Answer& a : answers.answers)
    answer_entries.push_back({data.add(a.document.size()), data.add(a.fragment.size()),
                              static_cast<std::uint32_t>(a.status),
                              static_cast<std::uint32_t>(a.path_lines)});
  // The contents come after all texts, in the order of the map, which is by path.
  std::size_t i = 0;
  for (const auto& [path, f] : files) {
    std::error_code ec;
    const std::uint64_t size = f.source.empty() ? f.text.size() : fs::file_size(f.source, ec);
    if (ec) {
      error = f.source.string() + ": cannot be read";
      return false;
    }
    // Kept so that the copy is held to the size laid out here, whatever the file has become by
    // then.
    sizes.push_back(size);
    file_entries[i++].bytes = data.add(size);
  }

  bundle::Header header{};
  std::memcpy(header.magic, bundle::kMagic, sizeof header.magic);
  header.version = bundle::kVersion;
  header.header_size = sizeof header;
  header.size = data.end();
  header.index = {sizeof header, index_size};

  Body body(out);
  // This first header, its checksum still 0, only holds the place. It goes past Body, so that the
  // checksum covers just what follows the header.
  bool ok = std::fwrite(&header, sizeof header, 1, out) == 1 && body.put(counts);
  // The entries go in the order of their counts. After a failed write, ok skips the writes that
  // follow.
  for (const auto& e : file_entries) ok = ok && body.put(e);
  for (const auto& e : answer_entries) ok = ok && body.put(e);
  for (const auto& e : page_entries) ok = ok && body.put(e);
  for (const auto& e : language_entries) ok = ok && body.put(e);
  for (const auto& e : alias_entries) ok = ok && body.put(e);
  // From here on the pieces repeat the order of the add calls above: files, pages, languages,
  // aliases, answers. A change to one side needs the same change to the other.
  for (const auto& [path, f] : files)
    ok = ok && body.put(path.data(), path.size()) && body.put(f.type.data(), f.type.size());
  for (const Answers::Page& p : answers.pages)
    ok = ok && body.put(p.lang.data(), p.lang.size()) && body.put(p.uid.data(), p.uid.size());
  for (const Answers::Language& l : answers.languages)
    ok = ok && body.put(l.lang.data(), l.lang.size());
  for (const Answers::Alias& a : answers.aliases)
    ok = ok && body.put(a.path.data(), a.path.size()) && body.put(a.target.data(), a.target.size());
  for (const Answers::Answer& a : answers.answers)
    ok = ok && body.put(a.document.data(), a.document.size()) &&
         body.put(a.fragment.data(), a.fragment.size());
  i = 0;
  for (const auto& [path, f] : files) {
    // An earlier failed write leaves the loop without a message, and the general one at the end is
    // used.
    if (!ok) break;
    ok = f.source.empty() ? body.put(f.text.data(), f.text.size()) : body.copy(f.source, sizes[i]);
    if (!ok) {
      error = (f.source.empty() ? path : f.source.string()) + ": cannot be copied into the bundle";
      return false;
    }
    ++i;
  }
  header.checksum = body.checksum();
  // The header last, now that the checksum is known.
  ok = ok && std::fseek(out, start, SEEK_SET) == 0 &&
       std::fwrite(&header, sizeof header, 1, out) == 1 && std::fseek(out, 0, SEEK_END) == 0 &&
       std::fflush(out) == 0;
  if (!ok && error.empty()) error = "cannot write the bundle: " + std::string(std::strerror(errno));
  return ok;
}

}  // namespace sitebuild
