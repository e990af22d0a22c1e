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

// The executable's program headers, mapped with it.
struct ProgramHeaders {
  const ElfW(Phdr) * phdr = nullptr;
  int count = 0;
  std::uintptr_t base = 0;
};

ProgramHeaders OwnProgramHeaders() {
  ProgramHeaders headers;
  dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void* arg) {
        *static_cast<ProgramHeaders*>(arg) = {info->dlpi_phdr, info->dlpi_phnum, info->dlpi_addr};
        return 1;  // the first object is the executable itself
      },
      &headers);
  return headers;
}

// Where `bytes`, mapped from the executable when it started, lie in its file.
bool FileOffset(const void* bytes, std::int64_t& offset) {
  const ProgramHeaders headers = OwnProgramHeaders();
  const auto addr = reinterpret_cast<std::uintptr_t>(bytes);
  for (int i = 0; i < headers.count; ++i) {
    const ElfW(Phdr)& ph = headers.phdr[i];
    const std::uintptr_t start = headers.base + ph.p_vaddr;
    if (ph.p_type == PT_LOAD && addr >= start && addr < start + ph.p_filesz) {
      offset = static_cast<std::int64_t>(addr - start + ph.p_offset);
      return true;
    }
  }
  return false;
}

// Whether the executable's file, `file_size` bytes, holds every segment
// of the program. The kernel maps a segment whether the file holds it or
// not: a page that the file holds in part reads as zeros past its end, and
// one it lacks kills the process (SIGBUS) as it is read. So this is asked
// before the slot (in the last page of the data) or a linked bundle (the
// last segment) is read. A file cut short before its data's last page
// never gets here: the kernel kills it as it loads it.
bool SegmentsThere(std::uint64_t file_size, std::string_view linked, std::string& error) {
  const ProgramHeaders headers = OwnProgramHeaders();
  const auto bundle = reinterpret_cast<std::uintptr_t>(linked.data());
  for (int i = 0; i < headers.count; ++i) {
    const ElfW(Phdr)& ph = headers.phdr[i];
    if (ph.p_type != PT_LOAD || ph.p_offset + ph.p_filesz <= file_size) continue;
    const std::uintptr_t start = headers.base + ph.p_vaddr;
    if (!linked.empty() && bundle >= start && bundle < start + ph.p_filesz) {
      const std::uint64_t at = bundle - start + ph.p_offset;
      error =
          "the site bundle is cut short: " + std::to_string(file_size > at ? file_size - at : 0) +
          " of its " + std::to_string(linked.size()) + " bytes are there";
    } else {
      error = "the executable is cut short: it ends at byte " + std::to_string(file_size) +
              ", and its program at byte " + std::to_string(ph.p_offset + ph.p_filesz);
    }
    return false;
  }
  return true;
}

// Whether the file holds the section headers, which the linker writes last:
// a server with a linked bundle is refused cut short anywhere, as one with
// an appended bundle is.
bool SectionHeadersThere(int fd, std::uint64_t file_size, std::string& error) {
  ElfW(Ehdr) eh;
  if (::pread(fd, &eh, sizeof eh, 0) != static_cast<ssize_t>(sizeof eh) || eh.e_shoff == 0)
    return true;
  const std::uint64_t end = eh.e_shoff + std::uint64_t{eh.e_shnum} * eh.e_shentsize;
  if (file_size >= end) return true;
  error = "the executable is cut short: it ends at byte " + std::to_string(file_size) +
          ", and its section headers at byte " + std::to_string(end);
  return false;
}

}  // namespace

// A site build links a definition of its own in (cmd/sitegen's site_bundle).
[[gnu::weak]] std::string_view LinkedBundle() {
  return {};
}

bool FindCarriedBundle(std::optional<page::Bundle::Place>& out, std::string& error) {
  out.reset();
  const std::string_view linked = LinkedBundle();
  int fd = OpenExecutable();
  struct stat st {};
  if (fd >= 0 && ::fstat(fd, &st) != 0) {
    const int why = errno;
    ::close(fd);
    fd = -1;
    errno = why;
  }
  const auto file_size = static_cast<std::uint64_t>(st.st_size);
  if (fd >= 0 && !SegmentsThere(file_size, linked, error)) {
    ::close(fd);
    return false;
  }
  const std::uint64_t at = quill_site_slot.offset, size = quill_site_slot.size;
  if (at == 0 && size == 0) {
    if (linked.empty()) {
      if (fd >= 0) ::close(fd);
      return true;
    }
    page::Bundle::Place place{linked, fd};
    if (place.fd >= 0 && !SectionHeadersThere(place.fd, file_size, error)) {
      ::close(place.fd);
      return false;
    }
    if (place.fd >= 0 && !FileOffset(linked.data(), place.offset)) {
      ::close(place.fd);
      place.fd = -1;
    }
    place.mapped = place.fd >= 0;
    out = place;
    return true;
  }
  if (fd < 0) {
    error = std::string("cannot read the executable for its site bundle: ") + std::strerror(errno);
    return false;
  }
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
