#pragma once

#include <string>
#include <string_view>

namespace sitebuild {

// `html` with the addresses of its links and pictures made absolute, for a
// copy of a page read elsewhere (a feed): each href, src and srcset address
// from the root ("/garden/a.jpg") gets `base` ("https://a.example") before
// it, and each of only a fragment ("#beds") `page` (the page's absolute
// address). Other addresses, and the rest of the markup, stay as written.
std::string AbsoluteURLs(std::string_view html, std::string_view base, std::string_view page);

}  // namespace sitebuild
