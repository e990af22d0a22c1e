#pragma once

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

namespace sitebuild {

// Makes `out`: the server executable `server` with a site bundle appended,
// written by `write_bundle` (at a multiple of 4096 bytes into the file), and
// noted in the server's slot for it (page/bundle_format.h), so that the
// server finds it when it starts. A bundle that `server` carries already is
// left out. `out` appears whole or not at all. False, with `error` set,
// when `server` is no executable with such a slot or a file cannot be
// written.
bool WriteOnto(const std::filesystem::path& server, const std::filesystem::path& out,
               const std::function<bool(std::FILE*, std::string&)>& write_bundle,
               std::string& error);

}  // namespace sitebuild
