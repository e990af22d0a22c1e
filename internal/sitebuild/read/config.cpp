/*
 * Reads site.yaml into a Config and notes what is wrong on the way. Only a file that is missing,
 * unreadable or not usable as a mapping ends the reading early; after that a faulty key is
 * reported and the next one is still read, so one run shows as many problems as it can. Home and
 * menu share ByLanguage, which walks a mapping keyed by language code and hands each value to a
 * callback. A returned Config may therefore be incomplete, and callers must look at the Problems
 * before they rely on it.
 */
#include "internal/sitebuild/read/config.h"

#include <algorithm>
#include <functional>

#include "internal/sitebuild/read/names.h"
#include "internal/sitebuild/read/yaml_fields.h"

namespace sitebuild {

namespace {

constexpr std::string_view kFile = "site.yaml";
constexpr std::string_view kKeys[] = {"name", "base_url", "home", "author", "menu", "tags", "gone"};
constexpr std::string_view kHomeKeys[] = {"title", "description"};
constexpr std::string_view kMenuKeys[] = {"title", "url"};

// A menu's link leads to a page of the site or out of it, over https.
bool IsMenuURL(std::string_view url) {
  // "//host/x" is refused although it starts with a slash: browsers read it as an address on
  // another host. "http:" and "mailto:" links match neither form.
  return (url.starts_with('/') && !url.starts_with("//")) || url.starts_with("https://");
}

// The links of `menu.<lang>`, a list of mappings of title and url.
std::vector<Config::MenuLink> MenuLinks(const YAML::Node& list, const std::string& lang,
                                        const YamlFields& fields, int line) {
  const std::string what = "menu." + lang;
  std::vector<Config::MenuLink> links;
  if (!list.IsSequence()) {
    fields.problems().add(fields.file(), line,
                          "\"" + what + "\" must be a list of links, each with title and url");
    return links;
  }
  for (const YAML::Node& item : list) {
    // yaml-cpp counts lines from 0, the messages from 1.
    const int at = 1 + item.Mark().line;
    if (!item.IsMap()) {
      fields.problems().add(fields.file(), at,
                            "\"" + what + "\": a link must be a mapping with title and url");
      continue;
    }
    YamlFields link(item, what, fields, kMenuKeys);
    // A missing title or url becomes "", so the checks below treat absent and empty alike.
    Config::MenuLink l{link.text("title").value_or(""), link.text("url").value_or(""),
                       link.line("url")};
    if (l.title.empty())
      fields.problems().add(fields.file(), at, "\"" + what + "\": a link needs a \"title\"");
    if (l.url.empty())
      fields.problems().add(fields.file(), at, "\"" + what + "\": a link needs a \"url\"");
    else if (!IsMenuURL(l.url))
      fields.problems().add(
          fields.file(), l.line,
          "\"" + what + "\": \"" + l.url +
              "\" is neither a page of the site, /<lang>/<uid>, nor an https: URL");
    // A link with both texts is kept even when its url was reported above; one that lacks either
    // is dropped.
    if (!l.title.empty() && !l.url.empty()) links.push_back(std::move(l));
  }
  return links;
}

// Calls `each` with the value of each language of the mapping `key`, and
// the line of the language's key; `other` takes the keys it knows besides
// the languages (returning whether it did); any other key is a problem.
using Entry = std::function<void(const std::string&, const YAML::Node&, int)>;
// The callbacks run during the call, so they may capture the caller's locals by reference.
void ByLanguage(const YamlFields& fields, std::string_view key,
                std::span<const std::string> languages, const Entry& each,
                const std::function<bool(const std::string&, const YAML::Node&, int)>& other = {}) {
  auto map = fields.mapping(key);
  if (!map) return;
  for (auto it = map->begin(); it != map->end(); ++it) {
    // A key that is itself a list or mapping has no scalar text; it becomes "" and ends up
    // reported as no language.
    const std::string lang = it->first.IsScalar() ? it->first.Scalar() : std::string();
    const int line = 1 + it->first.Mark().line;
    // Comes before the language check, or "per_page" under home would be reported as an unknown
    // language. An empty `other` is skipped, as calling it would throw.
    if (other && other(lang, it->second, line)) continue;
    if (std::find(languages.begin(), languages.end(), lang) == languages.end())
      fields.problems().add(fields.file(), line,
                            "\"" + std::string(key) + "\": \"" + lang +
                                "\" is not a language of the site (" + Codes(languages) + ")");
    else
      each(lang, it->second, line);
  }
}

}  // namespace

bool IsBaseURL(std::string_view url) {
  constexpr std::string_view kScheme = "https://";
  if (!url.starts_with(kScheme)) return false;
  std::string_view rest = url.substr(kScheme.size());
  if (rest.empty() || rest.front() == '/') return false;
  // Spaces, control characters, quotes and angle brackets are refused, as are "?" and "#", which
  // would start a query or fragment that appended paths would fall into. A path after the host
  // passes.
  return std::none_of(rest.begin(), rest.end(), [](unsigned char c) {
    return c <= ' ' || c == 0x7f || c == '?' || c == '#' || c == '"' || c == '<' || c == '>' ||
           c == '\\';
  });
}

Config ReadConfig(const SiteFolder& folder, std::span<const std::string> languages,
                  Problems& problems) {
  Config config;
  std::error_code ec;
  // With the error code exists() does not throw for a failed lookup; it returns false, and the
  // file is reported as missing.
  if (!std::filesystem::exists(folder.path(kFile), ec)) {
    problems.add(std::string(kFile), 0, "missing: the site's name and base_url go here");
    return config;
  }
  const std::optional<std::string> text = folder.text(kFile, problems);
  if (!text) return config;
  YamlFields fields(*text, std::string(kFile), 1, kKeys, problems);
  if (!fields.ok()) return config;

  if (auto name = fields.text("name"))
    config.name = *name;
  else if (!fields.has("name"))
    problems.add(std::string(kFile), 0, "no \"name\": the site's name, shown in every page");
  else if (fields.empty("name"))
    problems.add(std::string(kFile), fields.line("name"), "\"name\" is empty");

  if (auto url = fields.text("base_url")) {
    std::string u = *url;
    while (u.ends_with('/')) u.pop_back();
    if (IsBaseURL(u))
      config.base_url = u;
    else
      problems.add(std::string(kFile), fields.line("base_url"),
                   "\"base_url\" must be the site's public https URL, such as https://example.org");
  } else if (!fields.has("base_url") || fields.empty("base_url")) {
    problems.add(std::string(kFile), fields.has("base_url") ? fields.line("base_url") : 0,
                 "no \"base_url\": the site's public https URL, for the sitemap");
  }

  ByLanguage(
      fields, "home", languages,
      [&](const std::string& lang, const YAML::Node& node, int line) {
        if (!node.IsMap()) {
          problems.add(std::string(kFile), line,
                       "\"home." + lang + "\" must be a mapping with title and description");
          return;
        }
        YamlFields h(node, "home." + lang, fields, kHomeKeys);
        config.home[lang] = {h.text("title").value_or(""), h.text("description").value_or("")};
      },
      [&](const std::string& key, const YAML::Node& node, int line) {
        if (key != "per_page") return false;
        long long n = 0;
        // The order matters: decode() fills `n` only for a scalar that is a whole number, and `n`
        // is compared after that. "0", "-3" and "many" are reported, and per_page keeps its
        // default of 24.
        if (!node.IsScalar() || !YAML::convert<long long>::decode(node, n) || n < 1)
          problems.add(std::string(kFile), line,
                       "\"home.per_page\" must be a whole number of tiles, 1 or more");
        else
          config.per_page = n;
        // True even for a bad value: the key was recognised, and false would add a second problem
        // calling it an unknown language.
        return true;
      });
  config.author = fields.text("author").value_or("");
  ByLanguage(fields, "menu", languages,
             [&](const std::string& lang, const YAML::Node& node, int line) {
               config.menu[lang] = MenuLinks(node, lang, fields, line);
             });
  config.tags = ReadTags(fields, languages);
  // Only the text and line are filled in here; `lang` and `path` stay empty until the whole site
  // has been read.
  if (auto gone = fields.texts("gone"))
    for (const YamlFields::Line& g : *gone) config.gone.push_back({g.text, g.line});
  return config;
}

}  // namespace sitebuild
