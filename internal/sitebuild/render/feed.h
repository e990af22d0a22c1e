#pragma once

#include <string>
#include <string_view>

namespace sitebuild {

struct Site;

inline constexpr std::string_view kFeedType = "application/atom+xml";

// Where the feed of `lang` lies in the asset tree: "de/feed.xml".
std::string FeedPath(std::string_view lang);

// Whether `lang` has a feed: whether a page has a date in it.
bool HasFeed(const Site& site, std::string_view lang);

// The feed's title: that of the language's home page, else the site's name.
const std::string& FeedTitle(const Site& site, std::string_view lang);

// The Atom feed (RFC 4287) of the dated pages of `lang`, newest first: each
// with its title, absolute address, which is its id too, its dates, its
// description as summary and its HTML, its addresses made absolute, as
// content.
std::string Feed(const Site& site, std::string_view lang);

}  // namespace sitebuild
