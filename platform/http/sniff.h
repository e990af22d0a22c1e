#pragma once

#include <string_view>

namespace http {

// The content type of `data` by the WHATWG MIME Sniffing algorithm, looking
// at no more than its first 512 bytes. Always answers a type; unknown data is
// "application/octet-stream".
std::string_view DetectContentType(std::string_view data);

}  // namespace http
