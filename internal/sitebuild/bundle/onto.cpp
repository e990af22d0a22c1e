/*
 * Joins a site bundle to a server executable. WriteOnto reads the whole server into memory, and
 * FindSlot goes through its ELF section headers to the slot that says where a bundle lies. The old
 * bundle is cut off there, the rest padded and written to a temporary file, and the caller's
 * callback appends the new bundle. Only then is the bundle's size known, so the slot is
 * overwritten in place last, before the file is renamed to its final name.
 */
#include "internal/sitebuild/bundle/onto.h"

#include <elf.h>

#include <cstring>
#include <fstream>
#include <vector>

#include "internal/components/page/bundle_format.h"

namespace sitebuild {

namespace {

namespace fs = std::filesystem;
namespace bundle = page::bundle;

template <class T>
bool At(const std::string& file, std::uint64_t offset, T& v) {
  // Subtracting after the first test cannot wrap, while offset + sizeof v could for a huge offset
  // read from the file.
  if (offset > file.size() || sizeof v > file.size() - offset) return false;
  std::memcpy(&v, file.data() + offset, sizeof v);
  return true;
}

// Where the slot lies in the executable `file`, found by its section's name.
bool FindSlot(const std::string& file, std::uint64_t& at, std::string& error) {
  Elf64_Ehdr eh;
  if (!At(file, 0, eh) || std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 ||
      eh.e_ident[EI_CLASS] != ELFCLASS64 || eh.e_ident[EI_DATA] != ELFDATA2LSB ||
      eh.e_shentsize != sizeof(Elf64_Shdr)) {
    error = "is not a 64-bit executable of this machine's kind";
    return false;
  }
  Elf64_Shdr names;
  if (!At(file, eh.e_shoff + std::uint64_t{eh.e_shstrndx} * sizeof(Elf64_Shdr), names)) {
    error = "has no section names";
    return false;
  }
  for (std::uint16_t i = 0; i < eh.e_shnum; ++i) {
    Elf64_Shdr sh;
    if (!At(file, eh.e_shoff + std::uint64_t{i} * sizeof sh, sh)) break;
    const std::uint64_t name = names.sh_offset + sh.sh_name;
    if (name >= file.size()) continue;
    // The name is read up to its NUL; for a name at the very end of the file, the string's own
    // terminator stops it.
    if (std::string_view(file.c_str() + name) != bundle::kSlotSection) continue;
    bundle::Slot slot;
    if (sh.sh_size < sizeof slot || !At(file, sh.sh_offset, slot) ||
        std::memcmp(slot.magic, bundle::kSlotMagic, sizeof slot.magic) != 0)
      break;
    at = sh.sh_offset;
    return true;
  }
  error = "has no place for a site bundle: it is not a quillfern server";
  return false;
}

}  // namespace

bool WriteOnto(const fs::path& server, const fs::path& out,
               const std::function<bool(std::FILE*, std::string&)>& write_bundle,
               std::string& error) {
  std::error_code size_error;
  const std::uintmax_t size = fs::file_size(server, size_error);
  std::ifstream in(server, std::ios::binary);
  // On an error file_size gives the largest uintmax_t, which must not become the length of the
  // string.
  std::string exe(size_error ? 0 : size, '\0');
  if (size_error || !in.read(exe.data(), static_cast<std::streamsize>(exe.size()))) {
    error = server.string() + ": cannot be read";
    return false;
  }
  std::uint64_t slot_at = 0;
  if (!FindSlot(exe, slot_at, error)) {
    error = server.string() + ": " + error;
    return false;
  }
  bundle::Slot slot;
  At(exe, slot_at, slot);
  // An offset of 0 means that no bundle is attached; otherwise the old one starts there and goes,
  // with what follows it.
  if (slot.offset != 0 && slot.offset <= exe.size()) exe.resize(slot.offset);
  // Rounds up to the next multiple of kAlign: with 4096, 10000 bytes become 12288, and 12288 stay
  // as they are.
  exe.resize((exe.size() + bundle::kAlign - 1) / bundle::kAlign * bundle::kAlign, '\0');
  slot.offset = exe.size();

  const fs::path part = out.string() + ".part";
  std::FILE* f = std::fopen(part.c_str(), "w+b");
  if (!f) {
    error = part.string() + ": cannot be written";
    return false;
  }
  bool ok = std::fwrite(exe.data(), 1, exe.size(), f) == exe.size() && write_bundle(f, error);
  if (ok) {
    // Relies on the callback leaving the stream at the end of what it wrote.
    slot.size = static_cast<std::uint64_t>(std::ftell(f)) - slot.offset;
    ok = std::fseek(f, static_cast<long>(slot_at), SEEK_SET) == 0 &&
         std::fwrite(&slot, sizeof slot, 1, f) == 1;
  }
  // fclose stands first so that the file is closed after a failure too, and a failed last flush
  // counts as one.
  ok = std::fclose(f) == 0 && ok;
  std::error_code ec;
  if (ok) {
    fs::permissions(part, fs::status(server, ec).permissions(), ec);
    fs::rename(part, out, ec);
  }
  if (!ok || ec) {
    // A message from the callback says more than this one, so it is kept.
    if (error.empty()) error = out.string() + ": cannot be written";
    fs::remove(part, ec);
    return false;
  }
  return true;
}

}  // namespace sitebuild
