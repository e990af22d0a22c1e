#pragma once

#include <string>
#include <string_view>

// Lexical cleaning of URL paths, shared by the multiplexer, the file server
// and redirects. Nothing here looks at a file system.
namespace http {

// What cleaning does with a trailing "/". The multiplexer and redirects keep
// it, since "/a/" and "/a" are different resources to them; the file server
// drops it, since it looks a name up.
enum class TrailingSlash { kDrop, kKeep };

// Lexical path cleaning: runs of "/" become one, "." elements go, ".." removes
// the element before it (never above the root of a rooted path), and an empty
// result is ".". A trailing "/" goes unless the whole path is "/"; with kKeep
// it is put back after cleaning ("a/b/" stays "a/b/", "./" stays "./").
std::string CleanPath(std::string_view path, TrailingSlash slash);

// Whether `path` begins with "/" and CleanPath leaves it as it is: no empty,
// "." or ".." element, and no trailing "/" but under kKeep. Allocates nothing,
// so the usual request, whose path is clean, costs no copy.
bool IsCleanRootedPath(std::string_view path, TrailingSlash slash);

// `path` when it begins with "/", otherwise a view of "/" and `path`, which
// are written to `buf`.
std::string_view RootedPath(std::string_view path, std::string& buf);

}  // namespace http
