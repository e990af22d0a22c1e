#include "internal/components/page/bundle.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <cstring>

#include "internal/components/page/bundle_format.h"
#include "internal/components/page/bundle_hash.h"
#include "platform/base/cpus.h"
#include "platform/base/parallel_for.h"

namespace page {

namespace {

static_assert(std::endian::native == std::endian::little, "the bundle is read in place");

// Files from this size on are sent with sendfile(2) from where they lie in
// the executable; smaller ones cost less copied than a second system call.
constexpr std::uint64_t kSendFileFrom = 8192;

template <class T>
T At(std::string_view bytes, std::uint64_t offset) {
  T v;
  std::memcpy(&v, bytes.data() + offset, sizeof v);
  return v;
}

bool Within(std::string_view bytes, const bundle::Blob& b) {
  return b.offset <= bytes.size() && b.size <= bytes.size() - b.offset;
}

std::string_view View(std::string_view bytes, const bundle::Blob& b) {
  return bytes.substr(b.offset, b.size);
}

// Gives back the pages of a mapped bundle's `bytes` once they are read, so
// that checking a bundle of pictures does not leave the process holding all
// of them: they come back from the file when they are read again.
void GiveBack(std::string_view bytes) {
  const std::uintptr_t page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const auto begin = (reinterpret_cast<std::uintptr_t>(bytes.data()) + page - 1) / page * page;
  const auto end = reinterpret_cast<std::uintptr_t>(bytes.data() + bytes.size()) / page * page;
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED);
}

// The hash of `bytes`, which lie at `offset` of `fd` when it is not -1:
// read from there, piece by piece, so that the mapping's pages are never
// touched (several threads faulting them in wait on each other's locks).
std::uint64_t FileHash(std::string_view bytes, int fd, std::int64_t offset) {
  if (fd < 0) return bundle::Hash(bytes);
  thread_local std::unique_ptr<char[]> buf(new char[1 << 20]);
  bundle::Hasher h;
  for (std::size_t done = 0; done < bytes.size();) {
    const std::size_t n = std::min<std::size_t>(1 << 20, bytes.size() - done);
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
  if (!Within(bytes, h.index) || h.index.size < sizeof(bundle::Index))
    return damaged + "its index lies outside it";
  const auto n = At<bundle::Index>(bytes, h.index.offset);
  const std::uint64_t need = sizeof(bundle::Index) + std::uint64_t{n.files} * sizeof(bundle::File) +
                             std::uint64_t{n.answers} * sizeof(bundle::Answer) +
                             std::uint64_t{n.pages} * sizeof(bundle::Page) +
                             std::uint64_t{n.languages} * sizeof(bundle::Language) +
                             std::uint64_t{n.aliases} * sizeof(bundle::Alias);
  if (need != h.index.size) return damaged + "its index has the wrong size";
  std::uint64_t at = h.index.offset + sizeof(bundle::Index);

  auto sealed = [&](const bundle::Blob& blob) -> fs::SealedCopy* {
    if (place.fd < 0 || blob.size < kSendFileFrom) return nullptr;
    return &sealed_.emplace_back(place.fd, place.offset + static_cast<std::int64_t>(blob.offset));
  };
  files_.reserve(n.files);
  std::vector<std::uint64_t> hashes;
  hashes.reserve(n.files);
  for (std::uint32_t i = 0; i < n.files; ++i, at += sizeof(bundle::File)) {
    const auto f = At<bundle::File>(bytes, at);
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
  answers_.reserve(n.answers);
  for (std::uint32_t i = 0; i < n.answers; ++i, at += sizeof(bundle::Answer)) {
    const auto a = At<bundle::Answer>(bytes, at);
    if (!Within(bytes, a.document) || !Within(bytes, a.fragment))
      return damaged + "an answer lies outside it";
    if (a.status < 200 || a.status > 599) return damaged + "an answer has no status";
    answers_.push_back({fs::Node{"", false, View(bytes, a.document), 0, 0, sealed(a.document)},
                        fs::Node{"", false, View(bytes, a.fragment), 0, 0, sealed(a.fragment)},
                        static_cast<int>(a.status), static_cast<int>(a.path_lines)});
  }
  auto answer = [&](std::uint32_t i) { return i < answers_.size() ? &answers_[i] : nullptr; };
  std::vector<bundle::Page> pages(n.pages);
  for (bundle::Page& p : pages) {
    p = At<bundle::Page>(bytes, at);
    at += sizeof p;
    if (!Within(bytes, p.lang) || !Within(bytes, p.uid) || !answer(p.answer))
      return damaged + "a page lies outside it";
  }
  for (std::uint32_t i = 0; i < n.languages; ++i, at += sizeof(bundle::Language)) {
    const auto l = At<bundle::Language>(bytes, at);
    if (!Within(bytes, l.code) || !answer(l.home) || !answer(l.not_found))
      return damaged + "a language lies outside it";
    if (l.tile_page_count > 0 &&
        (!answer(l.tile_pages) || l.tile_page_count > answers_.size() - l.tile_pages))
      return damaged + "a language's pages of tiles lie outside it";
    Language& lang = languages_.emplace_back();
    lang.code = View(bytes, l.code);
    lang.home = answer(l.home);
    lang.not_found = answer(l.not_found);
    if (l.tile_page_count > 0) lang.tile_pages = {&answers_[l.tile_pages], l.tile_page_count};
  }
  aliases_.reserve(n.aliases);
  for (std::uint32_t i = 0; i < n.aliases; ++i, at += sizeof(bundle::Alias)) {
    const auto a = At<bundle::Alias>(bytes, at);
    if (!Within(bytes, a.path) || !Within(bytes, a.target))
      return damaged + "an alias lies outside it";
    const Alias alias{View(bytes, a.path), View(bytes, a.target)};
    if (!alias.path.starts_with('/') || !alias.target.starts_with('/'))
      return damaged + "an alias is not a path";
    if (!aliases_.empty() && !(aliases_.back().path < alias.path))
      return damaged + "its aliases are not in order";
    aliases_.push_back(alias);
  }
  for (const bundle::Page& p : pages) {
    auto it = std::find_if(languages_.begin(), languages_.end(),
                           [&](const Language& l) { return l.code == View(bytes, p.lang); });
    if (it == languages_.end()) return damaged + "a page is in a language it does not have";
    it->pages.emplace(View(bytes, p.uid), answer(p.answer));
  }
  return {};
}

const Bundle::Language* Bundle::language(std::string_view code) const {
  for (const Language& l : languages_)
    if (l.code == code) return &l;
  return nullptr;
}

const Bundle::Answer* Bundle::home(std::string_view lang) const {
  const Language* l = language(lang);
  return l ? l->home : nullptr;
}

const Bundle::Answer* Bundle::not_found(std::string_view lang) const {
  const Language* l = language(lang);
  return l ? l->not_found : nullptr;
}

const Bundle::Answer* Bundle::tile_page(std::string_view lang, std::string_view number) const {
  const Language* l = language(lang);
  std::size_t n = 0;
  // Written as the pages link them: 2, 3, ... without a leading zero.
  if (!l || number.empty() || number.front() == '0' || number.size() > 9) return nullptr;
  for (char c : number) {
    if (c < '0' || c > '9') return nullptr;
    n = n * 10 + static_cast<std::size_t>(c - '0');
  }
  return n >= 2 && n - 2 < l->tile_pages.size() ? &l->tile_pages[n - 2] : nullptr;
}

const Bundle::Answer* Bundle::page(std::string_view lang, std::string_view uid) const {
  const Language* l = language(lang);
  if (!l) return nullptr;
  auto it = l->pages.find(uid);
  return it == l->pages.end() ? nullptr : it->second;
}

}  // namespace page
