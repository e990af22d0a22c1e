#include "internal/components/translate/resource.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace translate {

namespace {

// White space as Unicode defines it.
bool is_space(char32_t c) {
  if (c == ' ' || (c >= '\t' && c <= '\r')) return true;
  if (c >= 0x2000 && c <= 0x200A) return true;
  static constexpr char32_t kOther[] = {0x85, 0xA0, 0x1680, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
  return std::find(std::begin(kOther), std::end(kOther), c) != std::end(kOther);
}

// The code point of the well-formed UTF-8 sequence s[i, i+len), or -1.
std::int32_t decode(std::string_view s, std::size_t i, std::size_t len) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (len == 1) return b0 < 0x80 ? b0 : -1;
  std::int32_t c;
  if (len == 2 && (b0 & 0xE0) == 0xC0) {
    c = b0 & 0x1F;
  } else if (len == 3 && (b0 & 0xF0) == 0xE0) {
    c = b0 & 0x0F;
  } else {
    return -1;  // no white-space character needs four bytes
  }
  for (std::size_t k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return -1;
    c = (c << 6) | (b & 0x3F);
  }
  return c < (len == 2 ? 0x80 : 0x800) ? -1 : c;  // overlong forms are not characters
}

// The length of the white-space character that starts s, or 0.
std::size_t leading_space(std::string_view s) {
  for (std::size_t len = 1; len <= 3 && len <= s.size(); ++len) {
    std::int32_t c = decode(s, 0, len);
    if (c >= 0) return is_space(static_cast<char32_t>(c)) ? len : 0;
  }
  return 0;
}

// The length of the white-space character that ends s, or 0.
std::size_t trailing_space(std::string_view s) {
  for (std::size_t len = 1; len <= 3 && len <= s.size(); ++len) {
    std::int32_t c = decode(s, s.size() - len, len);
    if (c >= 0) return is_space(static_cast<char32_t>(c)) ? len : 0;
  }
  return 0;
}

std::string_view trim_space(std::string_view s) {
  while (std::size_t n = leading_space(s)) s.remove_prefix(n);
  while (std::size_t n = trailing_space(s)) s.remove_suffix(n);
  return s;
}

// The text of s before the first `sep` (all of s when there is none).
std::string_view before(std::string_view s, char sep) {
  return s.substr(0, s.find(sep));
}

}  // namespace

std::shared_ptr<const Service> New() {
  std::shared_ptr<Service> s(new Service());
  // The texts of a site build's pages: the page for an address without a
  // page or no longer with one, a page's dates, the link of a heading to
  // itself, the links between the pages of the home page's tiles, the tags,
  // the locale of the fields for a link shared elsewhere, and the search and
  // its results.
  s->translations = {
      {"de",
       {{"home", "Startseite"},
        {"notFound.title", "Seite nicht gefunden"},
        {"notFound.none", "Unter dieser Adresse gibt es keine Seite."},
        {"notFound.elsewhere", "Diese Seite gibt es nicht auf Deutsch, aber hier:"},
        {"notFound.home", "Zur Startseite"},
        {"gone.title", "Seite entfernt"},
        {"gone.text", "Die Seite unter dieser Adresse gibt es nicht mehr."},
        {"date.pattern", "{day}. {month} {year}"},
        {"date.month.1", "Januar"},
        {"date.month.2", "Februar"},
        {"date.month.3", "März"},
        {"date.month.4", "April"},
        {"date.month.5", "Mai"},
        {"date.month.6", "Juni"},
        {"date.month.7", "Juli"},
        {"date.month.8", "August"},
        {"date.month.9", "September"},
        {"date.month.10", "Oktober"},
        {"date.month.11", "November"},
        {"date.month.12", "Dezember"},
        {"date.updated", "aktualisiert am"},
        {"heading.link", "Link zu diesem Abschnitt"},
        {"tiles.label", "Weitere Seiten"},
        {"tiles.previous", "Vorige Seite"},
        {"tiles.next", "Nächste Seite"},
        {"tiles.page", "Seite {page} von {pages}"},
        {"notFound.moved", "Diese Seite hat eine andere Adresse:"},
        {"tags.title", "Schlagwörter"},
        {"tags.description", "Alle Schlagwörter dieser Seiten, jedes mit der Zahl seiner Seiten."},
        {"tags.pages.one", "1 Seite"},
        {"tags.pages", "{count} Seiten"},
        {"tags.feed", "Feed"},
        {"tag.description", "Alle Seiten zum Schlagwort „{tag}“."},
        {"locale", "de_DE"},
        {"search.title", "Suche"},
        {"search.label", "Die Seiten durchsuchen"},
        {"search.description", "Die Seiten dieser Website, nach ihren Wörtern durchsucht."},
        {"search.count.one", "1 Ergebnis für „{query}“"},
        {"search.count.other", "{count} Ergebnisse für „{query}“"},
        {"search.none", "Keine Seite passt zu „{query}“."},
        {"search.tags", "Schlagwörter"}}},
      {"en",
       {{"home", "Home"},
        {"notFound.title", "Page not found"},
        {"notFound.none", "There is no page at this address."},
        {"notFound.elsewhere", "This page is not in English, but here:"},
        {"notFound.home", "To the home page"},
        {"gone.title", "Page removed"},
        {"gone.text", "The page at this address has been removed."},
        {"date.pattern", "{day} {month} {year}"},
        {"date.month.1", "January"},
        {"date.month.2", "February"},
        {"date.month.3", "March"},
        {"date.month.4", "April"},
        {"date.month.5", "May"},
        {"date.month.6", "June"},
        {"date.month.7", "July"},
        {"date.month.8", "August"},
        {"date.month.9", "September"},
        {"date.month.10", "October"},
        {"date.month.11", "November"},
        {"date.month.12", "December"},
        {"date.updated", "updated"},
        {"heading.link", "Link to this section"},
        {"tiles.label", "More pages"},
        {"tiles.previous", "Previous page"},
        {"tiles.next", "Next page"},
        {"tiles.page", "Page {page} of {pages}"},
        {"notFound.moved", "This page has another address:"},
        {"tags.title", "Tags"},
        {"tags.description", "Every tag of these pages, each with the number of its pages."},
        {"tags.pages.one", "1 page"},
        {"tags.pages", "{count} pages"},
        {"tags.feed", "Feed"},
        {"tag.description", "All pages tagged “{tag}”."},
        {"locale", "en_US"},
        {"search.title", "Search"},
        {"search.label", "Search the pages"},
        {"search.description", "The pages of this site, searched by their words."},
        {"search.count.one", "1 result for “{query}”"},
        {"search.count.other", "{count} results for “{query}”"},
        {"search.none", "No page matches “{query}”."},
        {"search.tags", "Tags"}}},
  };
  s->defaultLanguage = "de";
  return s;
}

std::string_view Service::Text(std::string_view lang, std::string_view key) const {
  auto texts = translations.find(lang);
  if (texts == translations.end()) return {};
  auto text = texts->second.find(key);
  return text == texts->second.end() ? std::string_view() : text->second;
}

const std::string* Service::find(std::string_view code) const {
  auto it = translations.find(code);
  return it == translations.end() ? nullptr : &it->first;
}

std::string_view Service::detectLanguage(std::string_view header) const {
  if (header.empty()) return defaultLanguage;
  // Quality values are not read: the first entry from the left that names a
  // supported code, wholly or before its first "-", wins.
  for (std::size_t start = 0; start <= header.size();) {
    std::size_t comma = header.find(',', start);
    if (comma == std::string_view::npos) comma = header.size();
    std::string_view tag = before(trim_space(header.substr(start, comma - start)), ';');
    if (const std::string* code = find(tag)) return *code;
    if (const std::string* code = find(before(tag, '-'))) return *code;
    start = comma + 1;
  }
  return defaultLanguage;
}

}  // namespace translate
