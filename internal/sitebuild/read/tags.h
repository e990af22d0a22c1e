#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "internal/sitebuild/read/yaml_fields.h"

namespace sitebuild {

// A tag of site.yaml's tags: the key that pages name it by, and its label
// in each language it has one in, as written, capitals and umlauts kept.
struct Tag {
  std::string key;
  struct Label {
    std::string lang, text;
    std::string slug;  // its address under /<lang>/tags/ (TagSlug); "" after a problem
    int line = 0;
  };
  std::vector<Label> labels;  // by language
  const Label* in(std::string_view lang) const;
};
using Tags = std::vector<Tag>;  // by key

// The tag of `key`, or null.
const Tag* FindTag(const Tags& tags, std::string_view key);

// The address of a tag in a language, made from its label there: lower
// case, "ä" "ae", "ö" "oe", "ü" "ue" and "ß" "ss", other letters, marks and
// digits of any script kept, one "-" between words (which spaces, "-", "_"
// and "/" part), everything else dropped: "Gärten & Flüsse" gives
// "gaerten-fluesse". "" for a label without a letter or a digit.
std::string TagSlug(std::string_view label);

// The mapping `tags` of site.yaml, key to labels by language:
// {garten: {de: Gärten, en: Gardens}}. A key that is not lower-case
// letters, digits and "-", a language the site lacks, a label without a
// letter or a digit, and two labels of one language with one address are
// problems at their lines.
Tags ReadTags(const YamlFields& fields, std::span<const std::string> languages);

}  // namespace sitebuild
