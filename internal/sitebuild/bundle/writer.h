#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "internal/sitebuild/cache/file_hashes.h"
#include "internal/sitebuild/read/tree_files.h"
#include "internal/sitebuild/render/table.h"

namespace sitebuild {

// Writes the site's bundle (internal/components/page/bundle_format.h) into
// `out` from its current position on, which is taken as the bundle's first
// byte, and leaves `out` at its end: the rows of `table`, the `files` of
// its asset tree and the `blobs`. A file whose hash `hashes` knows from a
// run before is copied without being read. False, with `error` set, when a
// file cannot be read or written.
bool WriteBundle(const Table& table, const TreeFiles& files, FileHashes& hashes, std::FILE* out,
                 std::string& error, const NamedBlobs& blobs = {});

}  // namespace sitebuild
