/*
 * Writes a bundle and proves it by opening it again. WriteCheckedBundle takes the stream's
 * position before and after WriteBundle as the bundle's bounds, and LoadsAsBundle maps that range
 * of the same descriptor, opens it as a page::Bundle and then opens its searches. Either step
 * failing makes the whole write fail.
 */
#include "internal/sitebuild/bundle/verify.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <memory>

#include "internal/components/page/bundle.h"
#include "internal/components/translate/resource.h"
#include "internal/handlers/handlesearch/searches.h"

namespace sitebuild {

bool LoadsAsBundle(int fd, std::uint64_t start, std::uint64_t size, std::string& error) {
  // Mapped from the page it starts in.
  const auto page = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
  // mmap takes only offsets that are multiples of the page size. With pages of 4096 and a start of
  // 10000, skip is 1808: the mapping begins at 8192 and is 1808 bytes longer than the bundle.
  const std::uint64_t skip = start % page, length = skip + size;
  void* mapped =
      ::mmap(nullptr, length, PROT_READ, MAP_SHARED, fd, static_cast<off_t>(start - skip));
  if (mapped == MAP_FAILED) {
    error = std::string("cannot read the bundle back: ") + std::strerror(errno);
    return false;
  }
  const page::Bundle::Place place{
      {static_cast<const char*>(mapped) + skip, size}, fd, static_cast<std::int64_t>(start), true};
  std::string why;
  const std::unique_ptr<const page::Bundle> bundle = page::Bundle::Open(place, why);
  bool loads = bundle != nullptr;
  if (loads) {
    // And its searches, as the server opens them.
    std::deque<handlesearch::Search> searches;
    if (base::Error err =
            handlesearch::OpenSearches(*bundle, translate::New()->SupportedLanguages(), searches)) {
      why = err.message();
      loads = false;
    }
  }
  ::munmap(mapped, length);
  if (!loads) error = "the bundle made would not load (" + why + "); nothing was written";
  return loads;
}

bool WriteCheckedBundle(const Table& table, const TreeFiles& files, FileHashes& hashes,
                        std::FILE* out, std::string& error, const NamedBlobs& blobs) {
  const long start = std::ftell(out);
  if (start < 0 || !WriteBundle(table, files, hashes, out, error, blobs)) return false;
  const long end = std::ftell(out);
  // WriteBundle leaves the stream at the bundle's end, so the difference is its size; testing end
  // > start first keeps the unsigned size from wrapping.
  return end > start && LoadsAsBundle(::fileno(out), static_cast<std::uint64_t>(start),
                                      static_cast<std::uint64_t>(end - start), error);
}

}  // namespace sitebuild
