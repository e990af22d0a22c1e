#pragma once

#include <yaml-cpp/yaml.h>

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "internal/sitebuild/problems.h"

namespace sitebuild {

// One YAML mapping of known keys, as the site's files use them: a syntax
// error, a document that is no mapping, an unknown key and a repeated key
// are problems of the file, at their lines, and so is a value of the wrong
// kind when it is read.
class YamlFields {
 public:
  // The mapping in `text`, whose first line is line `first_line` of `file`.
  YamlFields(std::string_view text, std::string file, int first_line,
             std::span<const std::string_view> keys, Problems& problems);
  // A mapping inside another one; `what` names it in messages.
  YamlFields(const YAML::Node& node, std::string what, const YamlFields& outer,
             std::span<const std::string_view> keys);

  // Whether the text was a mapping (or empty) without a syntax error.
  bool ok() const { return ok_; }
  bool has(std::string_view key) const { return values_.contains(key); }
  // Whether `key` is there with no value, or with empty text.
  bool empty(std::string_view key) const;
  // The line of `key`, or of the mapping when it is missing.
  int line(std::string_view key) const;
  const std::string& file() const { return file_; }
  Problems& problems() const { return *problems_; }

  // The value of `key` as text; nothing when it is missing or empty. Not
  // text (a list or a mapping) is a problem.
  std::optional<std::string> text(std::string_view key) const;
  std::optional<long long> integer(std::string_view key) const;
  std::optional<bool> boolean(std::string_view key) const;
  // The value of `key` as a list of texts, each with its line; a single
  // text is a list of one. Anything else in it is a problem.
  struct Line {
    std::string text;
    int line;
  };
  std::optional<std::vector<Line>> texts(std::string_view key) const;
  // The value of `key` when it is a mapping; nothing, after a problem, when
  // it is something else.
  std::optional<YAML::Node> mapping(std::string_view key) const;

 private:
  void read(const YAML::Node& node, std::span<const std::string_view> keys);
  void wrong(std::string_view key, std::string_view want) const;

  std::string file_;
  int first_line_ = 1;
  std::string what_;  // "" at the top; "home.de" for a nested mapping
  Problems* problems_;
  bool ok_ = true;
  int line_ = 1;
  struct Value {
    YAML::Node node;
    int line;  // of its key
  };
  std::map<std::string, Value, std::less<>> values_;
};

}  // namespace sitebuild
