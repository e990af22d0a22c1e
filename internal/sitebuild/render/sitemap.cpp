#include "internal/sitebuild/render/sitemap.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "internal/sitebuild/read/addresses.h"
#include "internal/sitebuild/render/listing.h"
#include "platform/html/escape.h"

namespace sitebuild {

namespace {

// One page's URLs by language.
using Alternates = std::vector<std::pair<std::string, std::string>>;

void AddURLs(const Alternates& page, std::string& out) {
  for (const auto& [lang, url] : page) {
    out += "  <url>\n    <loc>" + html::Escape(url) + "</loc>\n";
    for (const auto& [other, other_url] : page)
      out += "    <xhtml:link rel=\"alternate\" hreflang=\"" + other + "\" href=\"" +
             html::Escape(other_url) + "\"/>\n";
    out += "  </url>\n";
  }
}

}  // namespace

std::string Sitemap(const Site& site) {
  const std::string& base = site.config.base_url;
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<urlset xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\" "
      "xmlns:xhtml=\"http://www.w3.org/1999/xhtml\">\n";
  Alternates homes;
  for (const std::string& lang : site.languages) homes.emplace_back(lang, base + "/" + lang + "/");
  AddURLs(homes, out);
  // The home pages' pages of tiles after the first, each with the same page
  // of the other languages that have it.
  int most = 1;
  for (const std::string& lang : site.languages) most = std::max(most, TilePages(site, lang));
  for (int number = 2; number <= most; ++number) {
    Alternates urls;
    for (const std::string& lang : site.languages)
      if (TilePages(site, lang) >= number) urls.emplace_back(lang, base + TilesPath(lang, number));
    AddURLs(urls, out);
  }
  for (const Site::Page& page : site.pages) {
    Alternates urls;
    for (const Site::Translation& t : page.translations)
      urls.emplace_back(t.lang, base + "/" + t.lang + "/" + page.uid);
    AddURLs(urls, out);
  }
  return out + "</urlset>\n";
}

std::string Robots(const Site& site) {
  return "User-agent: *\nAllow: /\n\nSitemap: " + site.config.base_url + "/sitemap.xml\n";
}

}  // namespace sitebuild
