#include "internal/sitebuild/check/links.h"

#include <algorithm>
#include <set>
#include <string_view>

#include "internal/sitebuild/markdown/heading_ids.h"
#include "platform/http/url.h"

namespace sitebuild {

namespace {

// What a link's path leads to: a page of the table, or a file (`row` null:
// of the asset tree, or a row of a content type); or, where it leads
// nowhere, what is wrong.
struct Landing {
  const Table::Row* row = nullptr;
  std::string problem = {};
};

// The site as its server answers a link.
class Landings {
 public:
  Landings(const Site& site, const Table& table, const std::vector<std::string>& builtin,
           const TreeFiles& files)
      : site_(site), table_(table) {
    tree_.insert(builtin.begin(), builtin.end());
    for (const auto& [path, f] : files) tree_.insert(path);
  }

  // What is wrong with `target`, written in the text that `here` shows;
  // "" when nothing is.
  std::string check(const std::string& target, const Table::Row* here) const {
    const std::size_t hash = target.find('#');
    const std::string fragment =
        hash == std::string::npos ? std::string() : FragmentId(target.substr(hash + 1));
    const std::string_view written = std::string_view(target).substr(0, target.find_first_of("?#"));
    if (written.empty()) {
      if (fragment.empty() || (here && Has(*here, fragment))) return {};
      return "no heading of this page has the id \"" + fragment + "\"";
    }
    std::string path;
    if (!http::PercentDecode(written, path)) path = written;
    const Landing landing = land(path);
    if (!landing.problem.empty()) return landing.problem;
    if (fragment.empty() || !landing.row || Has(*landing.row, fragment)) return {};
    return std::string(landing.row->path == "/" ? "no heading of its home page"
                                                : "no heading of the page") +
           " has the id \"" + fragment + "\"";
  }

 private:
  static bool Has(const Table::Row& row, const std::string& id) {
    return std::binary_search(row.ids.begin(), row.ids.end(), id);
  }

  // Where the server takes the path `path`, from the root.
  Landing land(const std::string& path) const {
    const std::size_t end = std::min(path.find('/', 1), path.size());
    const std::string first = path.substr(1, end - 1);
    if (std::find(site_.languages.begin(), site_.languages.end(), first) != site_.languages.end()) {
      const std::string rest = end == path.size() ? "/" : path.substr(end);
      if (const Table::Row* row = table_.answer(first, rest)) {
        if (!row->type.empty()) return {};
        if (row->status == 200) return {row};
        // A page's folder that is not its address in the language.
        if (const Table::Row* at = table_.showing(rest.substr(1), first))
          return {nullptr, "the page pages/" + rest.substr(1) + " has the address " + Address(*at) +
                               " in " + first + ": write that instead"};
        return {nullptr, "the site has no page \"" + rest.substr(1) + "\" in " + first};
      }
      return file(rest);
    }
    if (const Table::Row* row = table_.find("", path)) {
      if (!row->type.empty()) return {};
      if (row->target.empty()) return {row};
      const Landing target = land(row->target);  // an alias leads to its page
      if (target.row) return target;
      return {nullptr, "leads to " + row->target + ", which " + target.problem};
    }
    if (tree_.contains(path.substr(1))) return {};
    // Without a language the visitor's is taken: a page of one is good.
    if (path.find('/', 1) == std::string::npos)
      for (const std::string& lang : site_.languages)
        if (const Table::Row* row = table_.answer(lang, path); row && row->status == 200)
          return {row};
    return file(path);
  }

  // The path `path` as a file of the asset tree.
  Landing file(const std::string& path) const {
    if (tree_.contains(path.substr(1))) return {};
    const std::size_t slash = path.find('/', 1);
    const std::string folder = path.substr(1, slash == std::string::npos ? slash : slash - 1);
    const bool page = std::any_of(site_.languages.begin(), site_.languages.end(),
                                  [&](const std::string& l) { return table_.showing(folder, l); });
    if (!page || slash == std::string::npos) return {nullptr, "names nothing the site serves"};
    return {nullptr, "the page \"" + folder + "\" has no file \"" + path.substr(slash + 1) + "\""};
  }

  const Site& site_;
  const Table& table_;
  std::set<std::string> tree_;
};

void Check(const Landings& answers, const std::string& target, const Table::Row* here,
           const std::string& file, int line, Problems& problems) {
  const std::string problem = answers.check(target, here);
  if (!problem.empty()) problems.add(file, line, "link \"" + target + "\": " + problem);
}

}  // namespace

void CheckLinks(const Site& site, const Table& table, const std::vector<std::string>& builtin,
                const TreeFiles& files, Problems& problems) {
  const Landings answers(site, table, builtin, files);
  for (const Site::PageFolder& page : site.pages)
    for (const Site::Translation& t : page.translations)
      for (const SiteLink& link : t.outline.links)
        Check(answers, link.target, table.showing(page.uid, t.lang), t.file, link.line, problems);
  for (const Site::HomeText& home : site.home_texts)
    for (const SiteLink& link : home.outline.links)
      Check(answers, link.target, table.find(home.lang, "/"), home.file, link.line, problems);
  for (const auto& [lang, links] : site.config.menu)
    for (const Config::MenuLink& link : links)
      if (link.url.starts_with('/'))
        Check(answers, link.url, table.find(lang, "/"), "site.yaml", link.line, problems);
}

}  // namespace sitebuild
