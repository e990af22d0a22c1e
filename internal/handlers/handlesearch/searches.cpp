/*
 * Turns the blobs of a bundle into the records that the search routes answer from. For each
 * language it opens the index first, then the two shells, and stops at the first blob that does
 * not fit.
 */
#include "internal/handlers/handlesearch/searches.h"

#include "internal/components/search/address.h"
#include "web/site/search_page.h"

namespace handlesearch {

base::Error OpenSearches(const page::Bundle& bundle, translate::Languages languages,
                         std::deque<Search>& out) {
  namespace sp = site::search_page;
  out.clear();
  for (std::string_view lang : languages) {
    search::Language language;
    const std::string name = sp::BlobName(lang);
    const std::string_view index = bundle.blob(name);
    // A language without an index is skipped, not refused, so a site may have a search in some
    // languages only.
    if (index.empty() || !search::LanguageOfCode(lang, language)) continue;
    // Filled in place: after an error `out` still holds the entries made so far, the last one
    // incomplete.
    Search& s = out.emplace_back();
    s.lang = lang;
    s.path = search::SearchPath(language);
    s.action = "/" + s.lang + s.path;
    if (base::Error err = search::Index::Open(index, s.index))
      return base::Error::Text("the site bundle's " + name + " is damaged: " + err.message());
    if (s.index.language() != language)
      return base::Error::Text("the site bundle's " + name + " is the index of another language");
    const struct {
      std::string_view part;
      layouts::Shell& shell;
      std::string holes;
    } shells[] = {{"page", s.page, sp::PageHoles(languages.size())},
                  {"fragment", s.fragment, sp::FragmentHoles(languages.size())}};
    for (const auto& [part, shell, holes] : shells) {
      const std::string shell_name = sp::BlobName(lang, part);
      const std::string_view bytes = bundle.blob(shell_name);
      // A shell that opens but has other holes than this number of languages calls for counts as
      // damaged too.
      if (bytes.empty() || !shell.open(bytes) || shell.holes() != holes)
        return base::Error::Text("the site bundle's " + shell_name +
                                 (bytes.empty() ? " is missing" : " is damaged"));
    }
  }
  return {};
}

}  // namespace handlesearch
