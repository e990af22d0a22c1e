#include "internal/sitebuild/bundle/writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include "internal/components/page/bundle_format.h"
#include "internal/components/page/bundle_hash.h"
#include "internal/sitebuild/render/feed.h"
#include "internal/sitebuild/render/sitemap.h"
#include "internal/sitebuild/render/stylesheet.h"

namespace sitebuild {

namespace {

namespace fs = std::filesystem;
namespace bundle = page::bundle;

bool WriteAt(int fd, std::string_view bytes, std::uint64_t at) {
  while (!bytes.empty()) {
    const ssize_t n = ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(at));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
    at += static_cast<std::uint64_t>(n);
  }
  return true;
}

// Copies `size` bytes of the file `from` to `at` in `fd`: by the kernel,
// from file to file, when `hash` is known; else read, hashed and written
// in pieces, so that a large picture costs the tool no more memory than a
// small one.
bool CopyFile(const fs::path& from, std::uint64_t size, int fd, std::uint64_t at,
              std::optional<std::uint64_t>& hash) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  bool ok = true;
  if (hash) {
    loff_t to = static_cast<loff_t>(at);
    for (std::uint64_t left = size; ok && left > 0;) {
      const ssize_t n = ::copy_file_range(in, nullptr, fd, &to, left, 0);
      if (n < 0 && errno == EINTR) continue;
      ok = n > 0;
      if (ok) left -= static_cast<std::uint64_t>(n);
    }
  } else {
    constexpr std::size_t kPiece = 1 << 20;
    std::string piece(static_cast<std::size_t>(std::min<std::uint64_t>(size, kPiece)), '\0');
    bundle::Hasher hasher;
    for (std::uint64_t left = size; ok && left > 0;) {
      const ssize_t n =
          ::read(in, piece.data(), static_cast<std::size_t>(std::min<std::uint64_t>(left, kPiece)));
      if (n < 0 && errno == EINTR) continue;
      ok = n > 0;
      if (!ok) break;
      const std::string_view got(piece.data(), static_cast<std::size_t>(n));
      hasher.add(got);
      ok = WriteAt(fd, got, at);
      at += static_cast<std::uint64_t>(n);
      left -= static_cast<std::uint64_t>(n);
    }
    if (ok) hash = hasher.sum();
  }
  ::close(in);
  return ok;
}

// Where each piece of the data goes: laid out before anything is written,
// so that the index, which comes first, can name it.
class Layout {
 public:
  explicit Layout(std::uint64_t first) : next_(first) {}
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

std::map<std::string, TreeFile> SiteFiles(const Site& site, const Pictures& pictures) {
  std::map<std::string, TreeFile> tree;
  tree["sitemap.xml"] = {{}, Sitemap(site)};
  tree["robots.txt"] = {{}, Robots(site)};
  tree["css/output.css"] = {{}, SiteStylesheet()};
  for (const std::string& lang : site.languages)
    if (HasFeed(site, lang)) tree[FeedPath(lang)] = {{}, Feed(site, lang), std::string(kFeedType)};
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

bool WriteBundle(const Answers& answers, const std::map<std::string, TreeFile>& files,
                 FileHashes& hashes, std::FILE* out, std::string& error) {
  auto failed = [&](const std::string& what) {
    error = what + ": " + std::strerror(errno);
    return false;
  };
  if (std::fflush(out) != 0) return failed("cannot write the bundle");
  const int fd = ::fileno(out);
  const off_t start_at = ::lseek(fd, 0, SEEK_CUR);
  if (start_at < 0) return failed("cannot write the bundle");
  const auto start = static_cast<std::uint64_t>(start_at);
  const bundle::Index counts{static_cast<std::uint32_t>(files.size()),
                             static_cast<std::uint32_t>(answers.answers.size()),
                             static_cast<std::uint32_t>(answers.pages.size()),
                             static_cast<std::uint32_t>(answers.languages.size()),
                             static_cast<std::uint32_t>(answers.aliases.size()),
                             0};
  const std::uint64_t index_size =
      sizeof counts + counts.files * sizeof(bundle::File) +
      counts.answers * sizeof(bundle::Answer) + counts.pages * sizeof(bundle::Page) +
      counts.languages * sizeof(bundle::Language) + counts.aliases * sizeof(bundle::Alias);
  Layout data(sizeof(bundle::Header) + index_size);

  // The texts the index names and the answers, then the files.
  std::vector<bundle::File> file_entries;
  for (const auto& [path, f] : files)
    file_entries.push_back({data.add(path.size()), {}, data.add(f.type.size()), 0});
  std::vector<bundle::Page> page_entries;
  for (const Answers::Page& p : answers.pages)
    page_entries.push_back(
        {data.add(p.lang.size()), data.add(p.uid.size()), static_cast<std::uint32_t>(p.answer), 0});
  std::vector<bundle::Language> language_entries;
  for (const Answers::Language& l : answers.languages) {
    for (std::size_t i = 1; i < l.tile_pages.size(); ++i)
      if (l.tile_pages[i] != l.tile_pages[0] + i) {
        error = "the pages of tiles of " + l.lang + " are not answers in a row";
        return false;
      }
    language_entries.push_back(
        {data.add(l.lang.size()), static_cast<std::uint32_t>(l.home),
         static_cast<std::uint32_t>(l.not_found),
         static_cast<std::uint32_t>(l.tile_pages.empty() ? 0 : l.tile_pages.front()),
         static_cast<std::uint32_t>(l.tile_pages.size())});
  }
  std::vector<bundle::Alias> alias_entries;
  for (const Answers::Alias& a : answers.aliases)
    alias_entries.push_back({data.add(a.path.size()), data.add(a.target.size())});
  std::vector<bundle::Answer> answer_entries;
  for (const Answers::Answer& a : answers.answers)
    answer_entries.push_back({data.add(a.document.size()), data.add(a.fragment.size()),
                              static_cast<std::uint32_t>(a.status),
                              static_cast<std::uint32_t>(a.path_lines)});
  const std::uint64_t summed_end = data.end();

  // The files first: their hashes go into the index.
  std::size_t i = 0;
  for (const auto& [path, f] : files) {
    bundle::File& entry = file_entries[i++];
    if (f.source.empty()) {
      entry.bytes = data.add(f.text.size());
      entry.hash = bundle::Hash(f.text);
      if (!WriteAt(fd, f.text, start + entry.bytes.offset)) return failed("cannot write " + path);
      continue;
    }
    const std::optional<FileStamp> stamp = StampOf(f.source);
    if (!stamp) {
      error = f.source.string() + ": cannot be read";
      return false;
    }
    entry.bytes = data.add(stamp->size);
    std::optional<std::uint64_t> hash = hashes.find(f.source, *stamp);
    if (!CopyFile(f.source, stamp->size, fd, start + entry.bytes.offset, hash))
      return failed(f.source.string() + ": cannot be copied into the bundle");
    // A file written while it was copied would be in the bundle with bytes
    // that are not those of its hash.
    const std::optional<FileStamp> after = StampOf(f.source);
    if (!after || after->size != stamp->size || after->mtime != stamp->mtime ||
        after->ctime != stamp->ctime || after->inode != stamp->inode) {
      error = f.source.string() + ": changed while it was copied into the bundle; run again";
      return false;
    }
    entry.hash = *hash;
    hashes.note(f.source, *stamp, entry.hash);
  }

  std::string summed;
  summed.reserve(summed_end - sizeof(bundle::Header));
  auto put = [&](const void* p, std::size_t n) { summed.append(static_cast<const char*>(p), n); };
  put(&counts, sizeof counts);
  for (const auto& e : file_entries) put(&e, sizeof e);
  for (const auto& e : answer_entries) put(&e, sizeof e);
  for (const auto& e : page_entries) put(&e, sizeof e);
  for (const auto& e : language_entries) put(&e, sizeof e);
  for (const auto& e : alias_entries) put(&e, sizeof e);
  for (const auto& [path, f] : files) summed += path + f.type;
  for (const Answers::Page& p : answers.pages) summed += p.lang + p.uid;
  for (const Answers::Language& l : answers.languages) summed += l.lang;
  for (const Answers::Alias& a : answers.aliases) summed += a.path + a.target;
  for (const Answers::Answer& a : answers.answers) summed += a.document + a.fragment;

  bundle::Header header{};
  std::memcpy(header.magic, bundle::kMagic, sizeof header.magic);
  header.version = bundle::kVersion;
  header.header_size = sizeof header;
  header.size = data.end();
  header.index = {sizeof header, index_size};
  header.summed = summed.size();
  header.checksum = bundle::Hash(summed);
  if (!WriteAt(fd, summed, start + sizeof header) ||
      !WriteAt(fd, std::string_view(reinterpret_cast<const char*>(&header), sizeof header), start))
    return failed("cannot write the bundle");
  // The stream stands at the bundle's end, where its caller goes on.
  if (std::fseek(out, static_cast<long>(start + header.size), SEEK_SET) != 0)
    return failed("cannot write the bundle");
  return true;
}

}  // namespace sitebuild
