#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "internal/components/search/query.h"

namespace handlesearch {

// What a request to the search asks for: its parameters q, the query, and
// page, the page of results (from 1).
struct Request {
  // The query as it counts, in a buffer of the caller's: the first
  // search::kMaxQueryBytes bytes of q, cut at a character's boundary, each
  // byte that starts no valid UTF-8 and each control or non-character
  // written as a space, runs of spaces as one, none at either end, and
  // nothing after its search::kMaxQueryWords-th word. "" for none.
  std::string_view query;
  // 0 where page is no whole number from 1 on: no page of any results.
  std::uint32_t page = 1;
};

// Room for the query as it counts.
struct QueryBuffer {
  char bytes[search::kMaxQueryBytes + 4];
};

// Reads the raw query string of a request ("q=B%C3%A4ume&page=2").
// Allocates nothing.
Request ReadRequest(std::string_view raw_query, QueryBuffer& buffer);

// Appends q as a query string gives it back: "?q=" and `query`
// percent-encoded, spaces as "+"; nothing for an empty query.
template <class String>
void AppendQueryParameter(String& out, std::string_view query);

}  // namespace handlesearch

#include "internal/handlers/handlesearch/request_inl.h"
