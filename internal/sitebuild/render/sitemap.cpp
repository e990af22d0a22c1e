/*
 * Writes the sitemap from the rows of the table, and the robots.txt that points crawlers to it.
 */
#include "internal/sitebuild/render/sitemap.h"

#include "platform/html/escape.h"

namespace sitebuild {

std::string Sitemap(const Table& table, std::string_view base_url) {
  const std::string base(base_url);
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<urlset xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\" "
      "xmlns:xhtml=\"http://www.w3.org/1999/xhtml\">\n";
  for (const Table::Row& row : table.rows()) {
    // Alternates decide what is listed, so a row added without them stays out.
    if (row.alternates.empty()) continue;
    // Two escapings in this order: AbsoluteURL percent-encodes the address but lets "&" pass, and
    // Escape then makes that fit for XML.
    out += "  <url>\n    <loc>" + html::Escape(AbsoluteURL(base, Address(row))) + "</loc>\n";
    for (const Table::Alternate& other : row.alternates)
      out += "    <xhtml:link rel=\"alternate\" hreflang=\"" + other.lang + "\" href=\"" +
             html::Escape(AbsoluteURL(base, Address(other.lang, other.path))) + "\"/>\n";
    out += "  </url>\n";
  }
  return out + "</urlset>\n";
}

std::string Robots(const Site& site) {
  return "User-agent: *\nAllow: /\n\nSitemap: " + site.config.base_url + "/sitemap.xml\n";
}

}  // namespace sitebuild
