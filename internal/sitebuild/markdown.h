#pragma once

#include <functional>
#include <string>
#include <string_view>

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

// The HTML of CommonMark with GitHub's tables, strikethrough and autolinks;
// raw HTML is kept. Each relative link or image goes through `resolve`; its
// problems are reported at `file`, counting the Markdown's lines from
// `first_line`.
std::string MarkdownToHTML(std::string_view markdown, const Resolver& resolve,
                           const std::string& file, int first_line, Problems& problems);

// `path`, relative to a page's folder, cleaned; empty when it leaves the
// folder or names the folder itself.
std::string InFolder(std::string_view path);

// Whether a link target names something relative to the page: no scheme,
// and neither a path from the root nor only a fragment or query.
bool IsRelative(std::string_view target);

}  // namespace sitebuild
