#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "internal/sitebuild/bundle/writer.h"

namespace sitebuild {

// Writes the site's bundle into `out` as WriteBundle does, then reads it
// back as the server will: a bundle it would refuse (a file that changed
// under a stamp that says it did not, a fault of the tool) is an error, so
// that the tool never reports success for a server that will not start.
bool WriteCheckedBundle(const Table& table, const TreeFiles& files, FileHashes& hashes,
                        std::FILE* out, std::string& error, const NamedBlobs& blobs = {});

// Whether the bundle written to `fd` at `start`, `size` bytes long, is one the server loads: it is
// read as the server reads it, every file checked against its hash. False, with `error` saying why,
// when it is not.
bool LoadsAsBundle(int fd, std::uint64_t start, std::uint64_t size, std::string& error);

}  // namespace sitebuild
