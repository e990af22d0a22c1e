#pragma once

#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The names a site's pages and files may take, and the words that name them.
namespace sitebuild {

// Whether `uid` may be a page's address: lower-case letters, digits and "-".
bool IsUID(std::string_view uid);

// Why the file `path` (relative, "/" between names) cannot be served at its
// address, or "". An address is percent-encoded, so any byte may stand in
// it, but a request carries no control character, and a name that decodes
// to a "/" would be a path of two names wherever a proxy decodes it.
std::string Unservable(std::string_view path);

// The top-level names of the asset tree that no page may take, each with
// what takes it: the server's own assets (`builtin`, their paths), the
// sitemap, the language codes and the files of static/ (their paths).
using TakenNames = std::map<std::string, std::string>;
TakenNames Taken(const std::vector<std::string>& builtin, const std::vector<std::string>& languages,
                 const std::vector<std::string>& static_files);

// The path that `written`, an address of the site written in a site's
// texts ("/blog/2019/my%20post/"), is for, decoded as a request's path is;
// empty when it is no clean path from the root: a query, a fragment, a
// control character, or an empty, "." or ".." segment. A final "/" is kept.
std::string DecodedRootPath(std::string_view written);

// The names that the site's own pages take under every language prefix
// (/de/page/2, the pages of the home page's tiles; /de/tags, the tags;
// /de/suche and /en/search, the search), each with what takes it: no page's
// folder or slug may have one of them, since its address would be hidden.
const TakenNames& SitePageNames();

// The language codes as a list: "de, en".
std::string Codes(std::span<const std::string> languages);

// The names of a page's files in `languages`: "index.de.md or index.en.md".
std::string PageFileNames(const std::vector<std::string>& languages);

}  // namespace sitebuild
