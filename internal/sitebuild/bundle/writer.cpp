#include "internal/sitebuild/bundle/writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "internal/components/page/bundle_format.h"
#include "internal/components/page/bundle_hash.h"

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
// so that the index, which comes first, can name it. A text given twice
// (a fallback's page, which is its language's other fallback's too) is
// laid out once.
class DataLayout {
 public:
  explicit DataLayout(std::uint64_t first) : next_(first) {}
  // The text `s`, which must outlive the layout, in the texts after the
  // index.
  bundle::Blob add(std::string_view s) {
    if (s.empty()) return {next_, 0};
    auto [it, fresh] = placed_.try_emplace(s);
    if (fresh) {
      it->second = reserve(s.size());
      texts_.push_back(s);
    }
    return it->second;
  }
  // `size` bytes after all before, written by the caller.
  bundle::Blob reserve(std::uint64_t size) {
    const bundle::Blob b{next_, size};
    next_ += size;
    return b;
  }
  // The texts, in the order they were laid out.
  void append_texts(std::string& out) const {
    for (std::string_view s : texts_) out += s;
  }
  std::uint64_t end() const { return next_; }

 private:
  std::uint64_t next_;
  std::unordered_map<std::string_view, bundle::Blob> placed_;
  std::vector<std::string_view> texts_;
};

}  // namespace

bool WriteBundle(const Table& table, const TreeFiles& files, FileHashes& hashes, std::FILE* out,
                 std::string& error, const NamedBlobs& blobs) {
  auto failed = [&](const std::string& what) {
    error = what + ": " + std::strerror(errno);
    return false;
  };
  if (std::fflush(out) != 0) return failed("cannot write the bundle");
  const int fd = ::fileno(out);
  const off_t start_at = ::lseek(fd, 0, SEEK_CUR);
  if (start_at < 0) return failed("cannot write the bundle");
  const auto start = static_cast<std::uint64_t>(start_at);
  std::vector<const Table::Row*> rows;
  for (const Table::Row& row : table.rows()) rows.push_back(&row);
  std::sort(rows.begin(), rows.end(), [](const Table::Row* a, const Table::Row* b) {
    return std::tie(a->lang, a->path) < std::tie(b->lang, b->path);
  });
  const bundle::IndexCounts counts{static_cast<std::uint32_t>(files.size()),
                                   static_cast<std::uint32_t>(rows.size()),
                                   static_cast<std::uint32_t>(blobs.size()), 0};
  const std::uint64_t index_size = sizeof counts + counts.files * sizeof(bundle::FileEntry) +
                                   counts.rows * sizeof(bundle::RowEntry) +
                                   counts.blobs * sizeof(bundle::BlobEntry);
  DataLayout data(sizeof(bundle::Header) + index_size);

  // The texts the index names, the answers and the named blobs, then the
  // files.
  std::vector<bundle::FileEntry> file_entries;
  for (const auto& [path, f] : files)
    file_entries.push_back({data.add(path), {}, data.add(f.type), 0});
  // The rows' addresses together, before their answers, so that reading
  // them touches few pages of the bundle.
  std::vector<bundle::RowEntry> row_entries;
  for (const Table::Row* r : rows)
    row_entries.push_back({data.add(r->lang),
                           data.add(r->path),
                           data.add(r->type),
                           {},
                           {},
                           {},
                           data.add(r->target),
                           static_cast<std::uint32_t>(r->status),
                           0});
  for (std::size_t i = 0; i < rows.size(); ++i) {
    bundle::RowEntry& e = row_entries[i];
    e.page = data.add(rows[i]->page);
    e.fragment = data.add(rows[i]->fragment);
    e.restore = data.add(rows[i]->restore);
  }
  std::vector<bundle::BlobEntry> blob_entries;
  for (const auto& [name, bytes] : blobs) blob_entries.push_back({data.add(name), data.add(bytes)});
  const std::uint64_t summed_end = data.end();

  // The files first: their hashes go into the index.
  std::size_t i = 0;
  for (const auto& [path, f] : files) {
    bundle::FileEntry& entry = file_entries[i++];
    const std::optional<FileStamp> stamp = StampOf(f.source);
    if (!stamp) {
      error = f.source.string() + ": cannot be read";
      return false;
    }
    entry.bytes = data.reserve(stamp->size);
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
  for (const auto& e : row_entries) put(&e, sizeof e);
  for (const auto& e : blob_entries) put(&e, sizeof e);
  data.append_texts(summed);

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
