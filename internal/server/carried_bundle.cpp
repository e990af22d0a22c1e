/*
 * Finds the site bundle that the running executable carries. A slot whose offset or size is not
 * zero describes an appended bundle, which is checked against the file's length and mapped
 * read-only. Otherwise LinkedBundle is asked, whose bytes are already in memory and are only
 * traced back to their place in the file. On success the open descriptor goes out in the Place and
 * is not closed here.
 */
#include "internal/server/carried_bundle.h"

#include <fcntl.h>
#include <link.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "internal/components/page/bundle_format.h"

// Written by sitegen in the executable file when it appends a bundle; read,
// never written, while the program runs. Volatile: its value is the file's,
// not the one it was compiled with.
extern "C" {
__attribute__((section(".quill_site_slot"), used))
const volatile page::bundle::Slot quill_site_slot = {
    {'q', 'u', 'i', 'l', 'l', 'f', 'e', 'r', 'n', '-', 's', 'l', 'o', 't', '-', '1'}, 0, 0};
}

namespace server {

namespace {

static_assert(sizeof page::bundle::kSlotMagic == sizeof quill_site_slot.magic);

int OpenExecutable() {
  return ::open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
}

// Where `bytes`, mapped from the executable when it started, lie in its file.
bool FileOffset(const void* bytes, std::int64_t& offset) {
  struct Find {
    std::uintptr_t addr;
    std::int64_t offset = -1;
  } find{reinterpret_cast<std::uintptr_t>(bytes)};
  dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void* arg) {
        auto& f = *static_cast<Find*>(arg);
        for (int i = 0; i < info->dlpi_phnum; ++i) {
          const ElfW(Phdr)& ph = info->dlpi_phdr[i];
          const std::uintptr_t start = info->dlpi_addr + ph.p_vaddr;
          // p_filesz, not p_memsz, since zero-filled memory past it has no bytes in the file. With
          // start 0x5000 and p_offset 0x3000, address 0x5010 lies at file offset 0x3010.
          if (ph.p_type == PT_LOAD && f.addr >= start && f.addr < start + ph.p_filesz) {
            f.offset = static_cast<std::int64_t>(f.addr - start + ph.p_offset);
            return 1;
          }
        }
        return 1;  // the first object is the executable itself
      },
      &find);
  offset = find.offset;
  return offset >= 0;
}

}  // namespace

// A site build links a definition of its own in (cmd/sitegen's site_bundle).
[[gnu::weak]] std::string_view LinkedBundle() {
  return {};
}

bool FindCarriedBundle(std::optional<page::Bundle::Place>& out, std::string& error) {
  out.reset();
  const std::uint64_t at = quill_site_slot.offset, size = quill_site_slot.size;
  if (at == 0 && size == 0) {
    const std::string_view linked = LinkedBundle();
    if (linked.empty()) return true;
    page::Bundle::Place place{linked};
    // Failing to open or locate the file is no error here: the linked bytes can still be read from
    // memory, so the Place goes out with fd -1 and mapped false.
    place.fd = OpenExecutable();
    if (place.fd >= 0 && !FileOffset(linked.data(), place.offset)) {
      ::close(place.fd);
      place.fd = -1;
    }
    place.mapped = place.fd >= 0;
    out = place;
    return true;
  }
  const int fd = OpenExecutable();
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0) {
    error = std::string("cannot read the executable for its site bundle: ") + std::strerror(errno);
    if (fd >= 0) ::close(fd);
    return false;
  }
  const auto file_size = static_cast<std::uint64_t>(st.st_size);
  // Tested first so that the unsigned file_size - at below cannot wrap. With at 4096 and size
  // 1000, a file of 5000 bytes holds 904 of them, and one of 5100 has 4 too many.
  if (file_size <= at) {
    error = "no site bundle where sitegen put one: the executable ends at byte " +
            std::to_string(file_size) + ", and the bundle starts at byte " + std::to_string(at);
  } else if (file_size - at < size) {
    error = "the site bundle is cut short: " + std::to_string(file_size - at) + " of its " +
            std::to_string(size) + " bytes are there";
  } else if (file_size - at > size) {
    error = "the executable holds " + std::to_string(file_size - at - size) +
            " bytes after its site bundle";
  } else if (at % page::bundle::kAlign != 0 || size == 0) {
    error = "the executable's note of its site bundle is damaged";
  }
  // error doubles as the flag for the checks above, so the caller must pass it in empty.
  if (!error.empty()) {
    ::close(fd);
    return false;
  }
  void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, static_cast<off_t>(at));
  if (mapped == MAP_FAILED) {
    error = std::string("cannot map the site bundle: ") + std::strerror(errno);
    ::close(fd);
    return false;
  }
  out = page::Bundle::Place{
      {static_cast<const char*>(mapped), size}, fd, static_cast<std::int64_t>(at), true};
  return true;
}

}  // namespace server
