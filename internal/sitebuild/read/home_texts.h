#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "internal/components/translate/resource.h"
#include "internal/sitebuild/problems.h"
#include "internal/sitebuild/read/files.h"
#include "internal/sitebuild/read/site.h"

namespace sitebuild {

// The site folder's home.<lang>.md, for each of `languages` that has one;
// a home text of another language is a problem.
std::vector<Site::HomeText> ReadHomeTexts(const SiteFolder& folder,
                                          const std::vector<std::string>& languages,
                                          const translate::Service& service, Problems& problems);

}  // namespace sitebuild
