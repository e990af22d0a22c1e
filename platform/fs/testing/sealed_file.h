#pragma once

#include <string>
#include <utility>

#include "platform/fs/sealed_copy.h"
#include "platform/fs/tree.h"

namespace fs::testing {

// A compiled-in file with its sealed copy, as a tree's node holds them, for
// tests of the code that sends from it.
struct SealedFile {
  std::string bytes;
  SealedCopy copy;
  Node node;
  explicit SealedFile(std::string b) : bytes(std::move(b)), node{"f", false, bytes, 0, 0, &copy} {
    SealCopies({&node, 1});
  }
};

}  // namespace fs::testing
