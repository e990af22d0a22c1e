#include "internal/components/page/bundle.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <cstring>
#include <utility>

#include "internal/components/page/bundle_format.h"
#include "internal/components/page/bundle_hash.h"
#include "platform/base/cpus.h"
#include "platform/base/parallel_for.h"

namespace page {

namespace {

// At copies numbers out exactly as they lie, with no byte swapping, so another byte order would
// misread each count and offset.
static_assert(std::endian::native == std::endian::little, "the bundle is read in place");

// Files from this size on are sent with sendfile(2) from where they lie in
// the executable; smaller ones cost less copied than a second system call.
constexpr std::uint64_t kSendFileFrom = 8192;

// Checks no bounds: the caller must know that a whole T lies at `offset`.
template <class T>
T At(std::string_view bytes, std::uint64_t offset) {
  // Copied, not cast, because a record may lie at an address that is not aligned for T.
  T v;
  std::memcpy(&v, bytes.data() + offset, sizeof v);
  return v;
}

// Subtracts instead of adding, so that a huge offset plus size cannot wrap round and pass. In 100
// bytes, offset 90 with size 10 passes and size 11 fails; an empty blob at offset 100 passes.
bool Within(std::string_view bytes, const bundle::Blob& b) {
  return b.offset <= bytes.size() && b.size <= bytes.size() - b.offset;
}

// Call Within first: substr throws when the offset is past the end, and silently shortens a size
// that is too long.
std::string_view View(std::string_view bytes, const bundle::Blob& b) {
  return bytes.substr(b.offset, b.size);
}

// Gives back the pages of a mapped bundle's `bytes` once they are read, so
// that checking a bundle of pictures does not leave the process holding all
// of them: they come back from the file when they are read again.
void GiveBack(std::string_view bytes) {
  // Rounds inwards, so that pages shared with neighbouring bytes stay. With pages of 4096, bytes
  // from 5000 to 20000 give back 8192 to 16384.
  const std::uintptr_t page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const auto begin = (reinterpret_cast<std::uintptr_t>(bytes.data()) + page - 1) / page * page;
  const auto end = reinterpret_cast<std::uintptr_t>(bytes.data() + bytes.size()) / page * page;
  // A range that holds no whole page can put `end` below `begin`, and the unsigned difference
  // would then be enormous.
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED);
}

// The hash of `bytes`, which lie at `offset` of `fd` when it is not -1:
// read from there, piece by piece, so that the mapping's pages are never
// touched (several threads faulting them in wait on each other's locks).
std::uint64_t FileHash(std::string_view bytes, int fd, std::int64_t offset) {
  if (fd < 0) return bundle::Hash(bytes);
  // One buffer of 1 MiB per thread, kept from file to file, so threads hashing at once do not
  // share it.
  thread_local std::unique_ptr<char[]> buf(new char[1 << 20]);
  bundle::Hasher h;
  for (std::size_t done = 0; done < bytes.size();) {
    const std::size_t n = std::min<std::size_t>(1 << 20, bytes.size() - done);
    // May return fewer bytes than asked; the loop goes on from `done`, so the sum must not depend
    // on how the bytes are split into pieces.
    const ssize_t got = ::pread(fd, buf.get(), n, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return ~bundle::Hash(bytes);  // cannot be read: cannot match
    h.add(std::string_view(buf.get(), static_cast<std::size_t>(got)));
    done += static_cast<std::size_t>(got);
  }
  return h.sum();
}

// The first file whose bytes do not match its hash, or null: the files
// shared out among the CPUs the process may use. A mapped bundle's files
// are read from its file.
const Bundle::File* Mismatch(const std::vector<Bundle::File>& files,
                             const std::vector<std::uint64_t>& hashes, const Bundle::Place& place) {
  std::uint64_t total = 0;
  for (const Bundle::File& f : files) total += f.data.size();
  const unsigned threads = total >= (32u << 20) ? std::min(base::UsableCPUs(), 16u) : 1;
  const int fd = place.mapped ? place.fd : -1;
  std::atomic<std::size_t> bad{files.size()};
  base::ParallelFor(files.size(), threads, [&](std::size_t i) {
    const std::int64_t at = place.offset + (files[i].data.data() - place.bytes.data());
    if (FileHash(files[i].data, fd, at) == hashes[i]) return;
    std::size_t first = bad.load();
    while (i < first && !bad.compare_exchange_weak(first, i)) {
    }
  });
  return bad < files.size() ? &files[bad] : nullptr;
}

}  // namespace

// `error` is set either way: empty along with a bundle, a message along with null.
std::unique_ptr<const Bundle> Bundle::Open(const Place& place, std::string& error) {
  std::unique_ptr<Bundle> b(new Bundle());
  error = b->read(place);
  if (!error.empty()) return nullptr;
  return b;
}

std::string Bundle::read(const Place& place) {
  const std::string_view bytes = place.bytes;
  if (bytes.size() < sizeof(bundle::Header) ||
      std::memcmp(bytes.data(), bundle::kMagic, sizeof bundle::kMagic) != 0)
    return "not a site bundle";
  const auto h = At<bundle::Header>(bytes, 0);
  if (h.version != bundle::kVersion)
    return "the site bundle has format version " + std::to_string(h.version) +
           ", and this server reads version " + std::to_string(bundle::kVersion) +
           ": make it again with this server's sitegen";
  if (h.header_size != sizeof(bundle::Header) || h.size < sizeof(bundle::Header))
    return "the site bundle is damaged: its header is not of this format";
  if (h.size > bytes.size())
    return "the site bundle is cut short: " + std::to_string(bytes.size()) + " of its " +
           std::to_string(h.size) + " bytes are there";
  if (h.size < bytes.size())
    return "the site bundle is damaged: " + std::to_string(bytes.size() - h.size) +
           " bytes follow its end";
  if (h.summed > h.size - sizeof h)
    return "the site bundle is damaged: its header is not of this format";
  const std::string_view summed = bytes.substr(sizeof h, h.summed);
  const bool sums = bundle::Hash(summed) == h.checksum;
  if (place.mapped) GiveBack(summed);
  if (!sums) return "the site bundle is damaged: its checksum does not match its bytes";

  // From here on the bytes are as sitegen wrote them; what is checked still
  // keeps a faulty sitegen from making the server read out of bounds.
  const std::string damaged = "the site bundle is damaged: ";
  if (!Within(bytes, h.index) || h.index.size < sizeof(bundle::IndexCounts))
    return damaged + "its index lies outside it";
  const auto n = At<bundle::IndexCounts>(bytes, h.index.offset);
  const std::uint64_t need = sizeof(bundle::IndexCounts) +
                             std::uint64_t{n.files} * sizeof(bundle::FileEntry) +
                             std::uint64_t{n.rows} * sizeof(bundle::RowEntry) +
                             std::uint64_t{n.blobs} * sizeof(bundle::BlobEntry);
  if (need != h.index.size) return damaged + "its index has the wrong size";
  std::uint64_t at = h.index.offset + sizeof(bundle::IndexCounts);

  auto sealed = [&](const bundle::Blob& blob) -> fs::SealedCopy* {
    if (place.fd < 0 || blob.size < kSendFileFrom) return nullptr;
    return &sealed_.emplace_back(place.fd, place.offset + static_cast<std::int64_t>(blob.offset));
  };
  files_.reserve(n.files);
  std::vector<std::uint64_t> hashes;
  hashes.reserve(n.files);
  for (std::uint32_t i = 0; i < n.files; ++i, at += sizeof(bundle::FileEntry)) {
    const auto f = At<bundle::FileEntry>(bytes, at);
    if (!Within(bytes, f.path) || !Within(bytes, f.bytes) || !Within(bytes, f.type))
      return damaged + "a file lies outside it";
    const std::string_view path = View(bytes, f.path);
    if (!files_.empty() && !(files_.back().path < path))
      return damaged + "its files are not in order";
    files_.push_back({path, View(bytes, f.bytes), sealed(f.bytes), View(bytes, f.type)});
    hashes.push_back(f.hash);
  }
  if (const File* bad = Mismatch(files_, hashes, place))
    return damaged + "the bytes of its file \"" + std::string(bad->path) +
           "\" do not match their hash";
  rows_.reserve(n.rows);
  auto node = [&](const bundle::Blob& blob) {
    return fs::Node{"", false, View(bytes, blob), 0, 0, sealed(blob)};
  };
  for (std::uint32_t i = 0; i < n.rows; ++i, at += sizeof(bundle::RowEntry)) {
    const auto r = At<bundle::RowEntry>(bytes, at);
    for (const bundle::Blob& b : {r.lang, r.path, r.type, r.page, r.fragment, r.restore, r.target})
      if (!Within(bytes, b)) return damaged + "a row lies outside it";
    Row row{View(bytes, r.lang),
            View(bytes, r.path),
            static_cast<int>(r.status),
            View(bytes, r.type),
            node(r.page),
            node(r.fragment),
            {},
            View(bytes, r.target)};
    row.restore = r.restore.size > 0 ? node(r.restore) : row.page;
    if (r.status < 200 || r.status > 599) return damaged + "a row has no status";
    if (!row.path.starts_with('/')) return damaged + "a row's address is not a path";
    if (!rows_.empty() &&
        !(std::pair(rows_.back().lang, rows_.back().path) < std::pair(row.lang, row.path)))
      return damaged + "its rows are not in order";
    if (!row.target.empty()) {
      if (!row.lang.empty() || !row.target.starts_with('/'))
        return damaged + "an alias is not a path";
      aliases_.push_back({row.path, row.target});
    }
    rows_.push_back(row);
  }
  for (std::uint32_t i = 0; i < n.blobs; ++i, at += sizeof(bundle::BlobEntry)) {
    const auto b = At<bundle::BlobEntry>(bytes, at);
    if (!Within(bytes, b.name) || !Within(bytes, b.bytes))
      return damaged + "a named blob lies outside it";
    const NamedBlob named{View(bytes, b.name), View(bytes, b.bytes)};
    if (!blobs_.empty() && !(blobs_.back().name < named.name))
      return damaged + "its named blobs are not in order";
    blobs_.push_back(named);
  }
  return {};
}

namespace {

// How `s` compares with `a` followed by `b`, as the rows are sorted.
int Compare(std::string_view s, std::string_view a, std::string_view b) {
  if (s.size() < a.size()) return s.compare(a) < 0 ? -1 : 1;
  if (int c = s.substr(0, a.size()).compare(a); c != 0) return c;
  return s.substr(a.size()).compare(b);
}

}  // namespace

const Bundle::Row* Bundle::find(std::string_view lang, std::string_view folder,
                                std::string_view name) const {
  auto it = std::partition_point(rows_.begin(), rows_.end(), [&](const Row& r) {
    if (int c = r.lang.compare(lang); c != 0) return c < 0;
    return Compare(r.path, folder, name) < 0;
  });
  if (it == rows_.end() || it->lang != lang || Compare(it->path, folder, name) != 0) return nullptr;
  return &*it;
}

const Bundle::Row* Bundle::answer(std::string_view lang, std::string_view path) const {
  if (const Row* own = find(lang, path, {})) return own;
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos || slash + 1 == path.size()) return nullptr;
  return find(lang, path.substr(0, slash + 1), "*");
}

std::string_view Bundle::blob(std::string_view name) const {
  auto it = std::lower_bound(blobs_.begin(), blobs_.end(), name,
                             [](const NamedBlob& b, std::string_view n) { return b.name < n; });
  return it != blobs_.end() && it->name == name ? it->bytes : std::string_view();
}

}  // namespace page
