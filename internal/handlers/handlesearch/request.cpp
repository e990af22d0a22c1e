#include "internal/handlers/handlesearch/request.h"

#include "internal/components/search/terms.h"
#include "platform/http/url.h"
#include "platform/text/utf8.h"

namespace handlesearch {

namespace {

// What a query's field may not hold: the controls (C0, DEL, C1) and the
// non-characters, which no HTML text may either.
bool Unwritable(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || (c >= 0xFDD0 && c <= 0xFDEF) ||
         (c & 0xFFFE) == 0xFFFE;
}

std::uint32_t PageNumber(std::string_view raw) {
  if (raw.empty()) return 1;
  // More digits than any page of results needs: no such page.
  if (raw.size() > 7) return 0;
  std::uint32_t n = 0;
  for (const char c : raw) {
    if (c < '0' || c > '9') return 0;
    n = n * 10 + static_cast<std::uint32_t>(c - '0');
  }
  return n;
}

}  // namespace

Request ReadRequest(std::string_view raw_query, QueryBuffer& buffer) {
  const http::Query params(raw_query);
  Request r;
  r.page = PageNumber(params.raw("page"));

  // The first bytes of q decoded, a few past the limit, so that a character
  // that the limit cuts is seen as cut.
  char decoded[sizeof buffer.bytes];
  std::size_t n = 0;
  http::detail::PercentDecode<http::Component::kQuery>(params.raw("q"), [&](char c) {
    decoded[n++] = c;
    return n < sizeof decoded;
  });
  const std::string_view head(decoded, text::CutAtBoundary({decoded, n}, search::kMaxQueryBytes));

  // Written whole, each character that cannot be as a space, spaces folded.
  std::size_t size = 0;
  bool space = true;  // none at the start
  for (std::size_t i = 0; i < head.size();) {
    const text::Rune rune = text::DecodeAt(head, i);
    const bool blank = rune.value == text::kInvalid || Unwritable(rune.value) || rune.value == ' ';
    if (blank) {
      if (!space) buffer.bytes[size++] = ' ';
      space = true;
    } else {
      for (std::uint32_t k = 0; k < rune.width; ++k) buffer.bytes[size++] = head[i + k];
      space = false;
    }
    i += rune.width;
  }
  std::string_view query(buffer.bytes, size);
  if (query.ends_with(' ')) query.remove_suffix(1);

  // Nothing past the last word that counts.
  search::Words words(query);
  search::Word w;
  for (std::size_t count = 0; words.next(w);)
    if (++count == search::kMaxQueryWords) {
      query = query.substr(0, w.offset + w.length);
      break;
    }
  r.query = query;
  return r;
}

}  // namespace handlesearch
