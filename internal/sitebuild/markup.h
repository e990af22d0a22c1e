#pragma once

#include <string>
#include <string_view>

#include "internal/sitebuild/pictures.h"

// The attribute texts and markup that a site build writes for its pictures,
// escaped at build time so that a request only copies them.
namespace sitebuild {

// The path of the page's file `name` in the asset tree: "/<uid>/<name>",
// with every byte but letters, digits, "-", ".", "_", "~" and "/"
// percent-encoded, so that it is safe in a URL, in a srcset list and in any
// HTML attribute.
std::string FilePath(std::string_view uid, std::string_view name);

// "path 480w, path 800w, ..." of the variants.
std::string Srcset(std::string_view uid, const std::vector<PictureSet::Variant>& variants);

// The variant an img element names as its own src: the widest up to 1200
// pixels (else the narrowest).
const PictureSet::Variant& FallbackVariant(const std::vector<PictureSet::Variant>& variants);

// The widths an image tile shows a picture at: the whole width of the
// screen, or wider where the tile's fixed height (24rem, 384 px) crops a
// wide picture to fill it.
std::string TileSizes(const PictureSet& set);

// A picture in the text of a page: the column of a page's text is 72rem
// wide at most, 6rem narrower than the screen below that, and a picture is
// not shown wider than it is.
std::string TextSizes(const PictureSet& set);

// The markup that stands for an image of the page's Markdown: a picture
// element with the WebP widths, and an img with the source's widths, its
// size, and `alt` and `title` (escaped here). It loads lazily, and is never
// shown taller than 90% of the screen, as the stylesheet wants, keeping its
// shape.
std::string TextPicture(std::string_view uid, const PictureSet& set, std::string_view alt,
                        std::string_view title);

// `s` escaped for HTML text and attribute values.
std::string EscapeHTML(std::string_view s);

}  // namespace sitebuild
