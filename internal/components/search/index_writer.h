#pragma once

#include <span>
#include <string>
#include <vector>

#include "internal/components/search/terms.h"
#include "platform/base/error.h"

// The writing of a language's search index (index_format.h), when the site
// is built.
namespace search {

struct Tag {
  std::string label;  // "Garten"
  std::string url;    // its page, "/de/tags/garten"
};

// A page as it is searched and shown as a hit. Several headings or code
// blocks are given as one text, each on a line of its own.
struct Document {
  std::string url;  // "/de/garden"
  std::string title;
  std::string date;  // "2026-11-18", or empty for an undated page
  std::vector<Tag> tags;
  std::string headings;
  std::string description;
  std::string body;  // the text of the page, without its headings and code
  std::string code;  // the text of its code blocks
};

// The index of `docs`, all of language `lang`, into `out`; an error for a
// date that is not YYYY-MM-DD, or an index past the format's 4 GiB.
base::Error WriteIndex(Language lang, std::span<const Document> docs, std::string& out);

}  // namespace search
