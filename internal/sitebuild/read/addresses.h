#pragma once

#include <string>
#include <string_view>

#include "internal/sitebuild/pictures/pictures.h"
#include "web/components/picture.h"

// A page's files at their addresses in the asset tree.
namespace sitebuild {

// A picture of the page `uid` at its addresses in the asset tree.
components::Variants Addresses(const std::string& uid, const PictureSet& set);

// The markup of a picture in the text of the page `uid`.
std::string TextPicture(const std::string& uid, const PictureSet& set, const std::string& alt,
                        const std::string& title);

// The address of the page's file `name` in the asset tree: "/<uid>/<name>",
// with every byte but letters, digits, "-", ".", "_", "~" and "/"
// percent-encoded, so that it is safe in a URL, in a srcset list and in any
// HTML attribute.
std::string FilePath(std::string_view uid, std::string_view name);

}  // namespace sitebuild
