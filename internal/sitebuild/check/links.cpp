#include "internal/sitebuild/check/links.h"

#include <algorithm>
#include <map>
#include <set>
#include <string_view>

#include "internal/sitebuild/markdown/heading_ids.h"
#include "internal/sitebuild/read/site.h"
#include "internal/sitebuild/render/feed.h"
#include "internal/sitebuild/render/listing.h"
#include "platform/http/url.h"

namespace sitebuild {

namespace {

std::vector<std::string> Segments(std::string_view path) {
  std::vector<std::string> out;
  for (std::size_t start = 0;;) {
    const std::size_t slash = path.find('/', start);
    out.emplace_back(path.substr(start, slash - start));
    if (slash == std::string_view::npos) return out;
    start = slash + 1;
  }
}

std::string Joined(const std::vector<std::string>& segments, std::size_t from) {
  std::string out;
  for (std::size_t i = from; i < segments.size(); ++i) out += (i == from ? "" : "/") + segments[i];
  return out;
}

// What the site serves, as the links see it.
class SiteMap {
 public:
  SiteMap(const Site& site, const std::vector<std::string>& builtin) : site_(site) {
    for (const std::string& f : builtin) files_.insert(f);
    for (const std::string& f : site.static_files) files_.insert(f);
    files_.insert({"sitemap.xml", "robots.txt"});
    for (const std::string& lang : site.languages)
      if (HasFeed(site, lang)) files_.insert(FeedPath(lang));
    for (const Site::Page& page : site.pages) {
      for (const Site::Alias& a : page.aliases) aliases_.insert(a.path);
      Page& p = pages_[page.uid];
      p.files.insert(page.files.begin(), page.files.end());
      p.files.insert(page.made.begin(), page.made.end());
      for (const Site::Translation& t : page.translations) p.ids[t.lang] = &t.outline.ids;
    }
    for (const Site::HomeText& h : site.home_texts) home_ids_[h.lang] = &h.outline.ids;
  }

  // What is wrong with `target`, written in the text of the page `uid` ("":
  // the home page) in `lang`; "" when nothing is.
  std::string check(const std::string& target, const std::string& lang,
                    const std::string& uid) const {
    const std::size_t hash = target.find('#');
    const std::string fragment =
        hash == std::string::npos ? std::string() : FragmentId(target.substr(hash + 1));
    const std::string_view written = std::string_view(target).substr(0, target.find_first_of("?#"));
    if (written.empty()) {
      if (fragment.empty() || has_id(lang, uid, fragment)) return {};
      return "no heading of this page has the id \"" + fragment + "\"";
    }
    std::string path;
    if (!http::PercentDecode(written.substr(1), path)) path = written.substr(1);
    // An old address of a page leads to it.
    if (files_.contains(path) || aliases_.contains("/" + path)) return {};
    const std::vector<std::string> segs = Segments(path);
    const bool language =
        std::find(site_.languages.begin(), site_.languages.end(), segs[0]) != site_.languages.end();
    if (language && (segs.size() == 1 || (segs.size() == 2 && segs[1].empty()))) {
      if (fragment.empty() || has_id(segs[0], "", fragment)) return {};
      return "no heading of its home page has the id \"" + fragment + "\"";
    }
    if (language && segs.size() == 2) {
      const auto page = pages_.find(segs[1]);
      if (page == pages_.end() && !IsUID(segs[1])) return "names nothing the site serves";
      if (page == pages_.end() || !page->second.ids.contains(segs[0]))
        return "the site has no page \"" + segs[1] + "\" in " + segs[0];
      if (fragment.empty() || has_id(segs[0], segs[1], fragment)) return {};
      return "no heading of the page has the id \"" + fragment + "\"";
    }
    if (language && segs.size() == 3 && segs[1] == "page") {
      const std::string number = std::to_string(TilePages(site_, segs[0]));
      const bool in_range = !segs[2].empty() && segs[2].front() != '0' && segs[2].size() <= 9 &&
                            segs[2].find_first_not_of("0123456789") == std::string::npos &&
                            std::stoll(segs[2]) >= 2 && std::stoll(segs[2]) <= std::stoll(number);
      if (in_range) return {};
      return "the home page of " + segs[0] + " has " + number + " page" +
             (number == "1" ? "" : "s") + " of tiles, and no page " + segs[2];
    }
    // A page without a language is its address in the visitor's.
    if (!language && segs.size() == 1 && pages_.contains(segs[0])) return {};
    return check_file(segs, language ? 1 : 0);
  }

 private:
  struct Page {
    std::set<std::string> files;
    std::map<std::string, const std::vector<std::string>*> ids;  // by language
  };

  // segs[from..] as a file of the asset tree.
  std::string check_file(const std::vector<std::string>& segs, std::size_t from) const {
    if (files_.contains(Joined(segs, from))) return {};
    const auto page = pages_.find(segs[from]);
    if (page == pages_.end()) return "names nothing the site serves";
    const std::string name = Joined(segs, from + 1);
    if (page->second.files.contains(name)) return {};
    return "the page \"" + segs[from] + "\" has no file \"" + name + "\"";
  }

  bool has_id(const std::string& lang, const std::string& uid, const std::string& id) const {
    const std::vector<std::string>* ids = nullptr;
    if (uid.empty()) {
      auto it = home_ids_.find(lang);
      if (it != home_ids_.end()) ids = it->second;
    } else if (auto page = pages_.find(uid); page != pages_.end()) {
      auto it = page->second.ids.find(lang);
      if (it != page->second.ids.end()) ids = it->second;
    }
    return ids && std::find(ids->begin(), ids->end(), id) != ids->end();
  }

  const Site& site_;
  std::set<std::string> files_, aliases_;
  std::map<std::string, Page> pages_;
  std::map<std::string, const std::vector<std::string>*> home_ids_;
};

void Check(const SiteMap& map, const std::string& target, const std::string& lang,
           const std::string& uid, const std::string& file, int line, Problems& problems) {
  const std::string problem = map.check(target, lang, uid);
  if (!problem.empty()) problems.add(file, line, "link \"" + target + "\": " + problem);
}

}  // namespace

void CheckLinks(const Site& site, const std::vector<std::string>& builtin, Problems& problems) {
  const SiteMap map(site, builtin);
  for (const Site::Page& page : site.pages)
    for (const Site::Translation& t : page.translations)
      for (const SiteLink& link : t.outline.links)
        Check(map, link.target, t.lang, page.uid, t.file, link.line, problems);
  for (const Site::HomeText& home : site.home_texts)
    for (const SiteLink& link : home.outline.links)
      Check(map, link.target, home.lang, "", home.file, link.line, problems);
  for (const auto& [lang, links] : site.config.menu)
    for (const Config::MenuLink& link : links)
      if (link.url.starts_with('/'))
        Check(map, link.url, lang, "", "site.yaml", link.line, problems);
}

}  // namespace sitebuild
