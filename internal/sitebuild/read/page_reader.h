#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/components/translate/resource.h"
#include "internal/sitebuild/pictures/pictures.h"
#include "internal/sitebuild/problems.h"
#include "internal/sitebuild/read/files.h"
#include "internal/sitebuild/read/site.h"

namespace sitebuild {

// What a text's Markdown is read with in `lang`: the name of each
// heading's link to itself in that language.
Outline OutlineIn(const translate::Service& service, std::string_view lang);

// Reads the page `uid` of the site folder (pages/<uid>/): its files, its
// page file in each of `languages` that has one, their Markdown and their
// pictures, which are asked of `pictures`. Nothing when no translation of it
// is left to serve (every one is a draft, or none can be read); what is
// wrong goes to `problems`.
std::optional<Site::PageFolder> ReadPage(const SiteFolder& folder, const std::string& uid,
                                         const std::vector<std::string>& languages,
                                         const translate::Service& service, Pictures& pictures,
                                         Problems& problems);

}  // namespace sitebuild
