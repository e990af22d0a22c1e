#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

namespace page::bundle {

// The hash of the bundle's checksum and of its files: XXH3 of 64 bits
// (Debian's libxxhash, from its header alone).
std::uint64_t Hash(std::string_view bytes);

// The same hash of bytes given piece by piece.
class Hasher {
 public:
  Hasher();
  ~Hasher();
  Hasher(const Hasher&) = delete;
  Hasher& operator=(const Hasher&) = delete;

  void add(std::string_view bytes);
  std::uint64_t sum() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace page::bundle
