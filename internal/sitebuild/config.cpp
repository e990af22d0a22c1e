/*
 * Reads site.yaml into a Config while collecting what is wrong with it, instead of stopping at the
 * first mistake. YamlFields parses the text and looks the fields up; each is then checked by
 * itself, so one bad field does not hide the next. A value that fails its check is not stored, and
 * the Config comes back even when problems were added, so a caller has to look at the problems
 * too.
 */
#include "internal/sitebuild/config.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "internal/sitebuild/yaml_fields.h"

namespace sitebuild {

namespace {

constexpr std::string_view kFile = "site.yaml";
constexpr std::string_view kKeys[] = {"name", "base_url", "home"};
constexpr std::string_view kHomeKeys[] = {"title", "description"};

std::string Codes(std::span<const std::string> languages) {
  std::string out;
  for (const std::string& l : languages) out += (out.empty() ? "" : ", ") + l;
  return out;
}

}  // namespace

bool IsBaseURL(std::string_view url) {
  constexpr std::string_view kScheme = "https://";
  if (!url.starts_with(kScheme)) return false;
  std::string_view rest = url.substr(kScheme.size());
  if (rest.empty() || rest.front() == '/') return false;
  // The bytes are taken as unsigned so that those of UTF-8 letters, 0x80 and up, do not turn
  // negative and count as control characters.
  return std::none_of(rest.begin(), rest.end(), [](unsigned char c) {
    return c <= ' ' || c == 0x7f || c == '?' || c == '#' || c == '"' || c == '<' || c == '>' ||
           c == '\\';
  });
}

Config ReadConfig(const std::filesystem::path& site, std::span<const std::string> languages,
                  Problems& problems) {
  Config config;
  std::ifstream in(site / kFile, std::ios::binary);
  if (!in) {
    problems.add(std::string(kFile), 0, "missing: the site's name and base_url go here");
    return config;
  }
  const std::string text{std::istreambuf_iterator<char>(in), {}};
  YamlFields fields(text, std::string(kFile), 1, kKeys, problems);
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
    // A missing key has no line of its own and is reported at 0.
    problems.add(std::string(kFile), fields.has("base_url") ? fields.line("base_url") : 0,
                 "no \"base_url\": the site's public https URL, for the sitemap");
  }

  if (auto home = fields.mapping("home")) {
    for (auto it = home->begin(); it != home->end(); ++it) {
      const std::string lang = it->first.IsScalar() ? it->first.Scalar() : std::string();
      // yaml-cpp counts lines from 0, the problems from 1.
      const int line = 1 + it->first.Mark().line;
      if (std::find(languages.begin(), languages.end(), lang) == languages.end()) {
        problems.add(
            std::string(kFile), line,
            "\"home\": \"" + lang + "\" is not a language of the site (" + Codes(languages) + ")");
        continue;
      }
      if (!it->second.IsMap()) {
        problems.add(std::string(kFile), line,
                     "\"home." + lang + "\" must be a mapping with title and description");
        continue;
      }
      YamlFields h(it->second, "home." + lang, fields, kHomeKeys);
      // A missing title or description becomes an empty string; the language still gets its entry.
      config.home[lang] = {h.text("title").value_or(""), h.text("description").value_or("")};
    }
  }
  return config;
}

}  // namespace sitebuild
