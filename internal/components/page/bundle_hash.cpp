/*
 * Hashes bytes with XXH3, at once or piece by piece; the library's state stays behind a pointer,
 * so the header needs no xxhash.
 */
#include "internal/components/page/bundle_hash.h"

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace page::bundle {

struct Hasher::State {
  // XXH3 requires its state aligned to 64 bytes.
  alignas(64) XXH3_state_t xxh;
};

std::uint64_t Hash(std::string_view bytes) {
  return XXH3_64bits(bytes.data(), bytes.size());
}

Hasher::Hasher() : state_(std::make_unique<State>()) {
  XXH3_64bits_reset(&state_->xxh);
}

Hasher::~Hasher() = default;

void Hasher::add(std::string_view bytes) {
  XXH3_64bits_update(&state_->xxh, bytes.data(), bytes.size());
}

std::uint64_t Hasher::sum() const {
  return XXH3_64bits_digest(&state_->xxh);
}

}  // namespace page::bundle
