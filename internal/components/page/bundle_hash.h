#pragma once

#include <cstdint>
#include <string_view>

namespace page::bundle {

// The hash of the bundle's checksum and of its files: XXH3 of 64 bits
// (Debian's libxxhash, from its header alone).
std::uint64_t Hash(std::string_view bytes);

}  // namespace page::bundle
