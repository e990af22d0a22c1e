#pragma once

#include <string>
#include <string_view>

namespace sitebuild {

struct Site;
struct TagIn;
class Table;

inline constexpr std::string_view kFeedType = "application/atom+xml";

// Where a language's feed is, under the language: /de/feed.xml.
inline constexpr std::string_view kFeedPath = "/feed.xml";

// Whether `lang` has a feed: whether a page has a date in it.
bool HasFeed(const Site& site, std::string_view lang);

// The feed's title: that of the language's home page, else the site's name.
const std::string& FeedTitle(const Site& site, std::string_view lang);

// The Atom feed (RFC 4287) of the dated pages of `lang`, newest first: each
// with its title, absolute address as `table` has it, which is its id too,
// its dates, its description as summary, its tags' labels as categories and
// its HTML, its addresses made absolute, as content.
std::string Feed(const Site& site, const Table& table, std::string_view lang);

// Whether a tag has a feed in its language: whether a page of it has a date.
bool HasFeed(const TagIn& tag);

// A tag's feed's title: its label and the site's name.
std::string TagFeedTitle(const Site& site, const TagIn& tag);

// The Atom feed of a tag's dated pages in `lang`, as Feed writes a
// language's, whose page is the tag's page.
std::string TagFeed(const Site& site, const Table& table, std::string_view lang, const TagIn& tag);

}  // namespace sitebuild
