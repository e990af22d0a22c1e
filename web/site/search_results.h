#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "platform/html/component.h"
#include "web/site/dates.h"

namespace site {

// A page of a search's results, in the language of the render: how many
// pages match the query, or a sentence that none does; each hit's title as
// a link, its date, its tags and its snippet with the query's words marked;
// then the links to the other pages of results. Nothing for a search that
// asks for nothing. What it refers to must outlive it.
class SearchResults final : public html::ChildContent {
 public:
  struct Tag {
    std::string_view label;
    std::string_view href;
  };
  // A run of a snippet's text, not escaped; `marked` for a word of the query.
  struct Piece {
    std::string_view text;
    bool marked = false;
  };
  struct Hit {
    std::string_view href;  // "/de/garden"
    std::string_view title;
    Dates::Day date;  // none where its iso is empty
    std::span<const Tag> tags;
    std::span<const Piece> snippet;
    bool cut_before = false, cut_after = false;  // the text goes on there
  };
  struct Page {
    std::string_view query;   // as it counted; "" for none
    std::uint32_t total = 0;  // pages that match
    std::span<const Hit> hits;
    const html::Component* pager = nullptr;  // for more than one page of results
  };

  explicit SearchResults(const Page& page) : page_(page) {}

 private:
  void body(html::Out& out) const override;
  Page page_;
};

}  // namespace site
