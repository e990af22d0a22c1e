#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/sitebuild/problems.h"
#include "internal/sitebuild/read/dates.h"

namespace sitebuild {

// The keys at the top of a page file.
struct FrontMatter {
  std::string title;
  std::string description;
  std::string cover;  // a file of the page's folder
  std::string cover_alt;
  long long weight = 0;         // the home page lists pages by weight, then by date and title
  bool draft = false;           // left out of the build
  bool search = true;           // false: left out of the search
  std::optional<Date> date;     // when the page was published: it is in the feed
  std::optional<Date> updated;  // when it was changed since; never before `date`
  int cover_line = 0, date_line = 0;
  // Old addresses of the page, as written, each with its line.
  struct Alias {
    std::string path;
    int line = 0;
  };
  std::vector<Alias> aliases;
  // The page's address in its file's language, "" for its folder's name.
  std::string slug;
  int slug_line = 0;
  // The keys of its tags, as written, each with its line.
  struct Tag {
    std::string key;
    int line = 0;
  };
  std::vector<Tag> tags;
};

// A page file split into its front matter and its Markdown.
struct PageText {
  FrontMatter meta;
  std::string_view markdown;  // a view of the file's text
  int markdown_line = 1;      // the line of the file the Markdown starts at
};

// Reads a page file: YAML front matter between a first line "---" and the
// next line "---", then Markdown. Nothing, after problems of `file`, when
// the front matter is missing or wrong.
std::optional<PageText> ReadPageText(std::string_view text, const std::string& file,
                                     Problems& problems);

}  // namespace sitebuild
