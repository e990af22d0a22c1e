#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/sitebuild/problems.h"

namespace sitebuild {

// A link or image of a page's Markdown whose target is relative: a file of
// the page's folder, if anything.
struct Reference {
  bool image = false;
  std::string target;  // as written
  std::string path;    // the file it names: decoded and cleaned, relative to the folder
  std::string suffix;  // a query or fragment after the path, as written
  // The file it names when the name holds "%", "?" or "#" as they are: the
  // path cleaned but not decoded, and the whole target cleaned.
  std::string undecoded, whole;
  std::string alt;  // an image's description, as plain text
  std::string title;
  int line = 0;  // of the Markdown
};

// What a reference becomes: the new target of a link, or the markup that
// replaces an image; or a problem, which leaves the reference as it was.
struct Resolved {
  std::string target = {};
  std::string html = {};
  std::string problem = {};
};
using Resolver = std::function<Resolved(const Reference&)>;

// A link to a page of the site, a file of one or a heading: its target from
// the root ("/en/river#banks", "/river/plan.pdf") or a fragment of the page
// itself ("#banks"), as written. Checked once every page has been read.
struct SiteLink {
  std::string target;
  int line = 0;  // of the file
};

// What a text's Markdown holds beside its HTML.
struct Outline {
  std::string anchor_label = {};      // given: the name of each heading's link to itself
  std::vector<std::string> ids = {};  // its headings' ids, h2 to h4, in order
  std::vector<SiteLink> links = {};   // its links from the root and to fragments
  // Its text as the search reads it: the headings' and the code blocks',
  // each on a line of its own, and the rest (raw HTML by what it shows, an
  // image by its description).
  std::string headings = {}, code = {}, text = {};
};

// The HTML of CommonMark with GitHub's tables, strikethrough and autolinks;
// raw HTML is kept. Each relative link or image goes through `resolve`; its
// problems are reported at `file`, counting the Markdown's lines from
// `first_line`. Every heading of level 2 to 4 gets an id (heading_ids.h)
// and a link to itself after its text, named for screen readers by
// `outline`'s anchor_label, which gets what else the text holds.
std::string MarkdownToHTML(std::string_view markdown, const Resolver& resolve,
                           const std::string& file, int first_line, Problems& problems,
                           Outline* outline = nullptr);

// `path`, relative to a page's folder, cleaned; empty when it leaves the
// folder or names the folder itself.
std::string InFolder(std::string_view path);

// Whether a link target names something relative to the page: no scheme,
// and neither a path from the root nor only a fragment or query.
bool IsRelative(std::string_view target);

}  // namespace sitebuild
