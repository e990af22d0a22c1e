#pragma once

#include <span>
#include <string_view>

// The pages of a site build: made from the owner's site folder by
// cmd/sitegen when the server is built, and compiled into it as constant
// data. Everything here is read-only and lives as long as the program.
namespace page {

// A picture made at build time in the widths the layout shows it at, each
// also in WebP. Every field is attribute text, escaped at build time; the
// URLs are paths of the asset tree.
struct Picture {
  std::string_view src;     // one of the widths, in the source's own format
  std::string_view srcset;  // every width in the source's format: "/a/p-480w.jpg 480w, ..."
  std::string_view webp;    // the same in WebP; "" when the source is WebP (srcset is)
  std::string_view sizes;   // how wide an image tile shows it
  std::string_view width;   // of the largest width, in decimal
  std::string_view height;
};

// One page in one language. Its title, description and cover_alt, and the
// texts of SiteHome and Site, are HTML text escaped at build time, so that a
// request only copies them.
struct Translation {
  std::string_view uid;
  std::string_view lang;
  std::string_view path;  // "/de/about": where the page is served
  std::string_view title;
  std::string_view description;  // "" when the page has none
  const Picture* cover = nullptr;
  std::string_view cover_alt;
  std::string_view body;  // the page's Markdown as an HTML fragment
};

// A page in each language it exists in.
struct SitePage {
  std::string_view uid;
  std::span<const Translation> translations;  // sorted by language code

  // The page in `lang`, or null.
  const Translation* in(std::string_view lang) const;
};

// The home page of one language.
struct SiteHome {
  std::string_view lang;
  std::string_view title;                     // the site's name when the site gives none
  std::string_view description;               // "" when the site gives none
  std::span<const Translation* const> tiles;  // in weight-then-title order
};

struct Site {
  std::string_view name;            // the header's link and the end of every page's title
  std::string_view base_url;        // the public URL, without a final "/"
  std::span<const SiteHome> homes;  // one per language, sorted by language code
  std::span<const SitePage> pages;  // sorted by uid

  const SitePage* find(std::string_view uid) const;
  const SiteHome* home(std::string_view lang) const;
};

// The site compiled into this executable, or null when it was built without
// one (it then serves the sample page source).
const Site* CompiledSite();

}  // namespace page
