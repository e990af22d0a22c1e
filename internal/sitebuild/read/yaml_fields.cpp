/*
 * Turns one YAML mapping into a table of its known keys, then hands out the values by kind. A
 * constructor parses the text, or takes a node of an outer mapping, and read() fills the table;
 * the getters look keys up there and check a value's kind only when asked. Problems go to the
 * caller's list, so a getter gives nothing both for a missing key and for a wrong value.
 */
#include "internal/sitebuild/read/yaml_fields.h"

namespace sitebuild {

namespace {

std::string KeyList(std::span<const std::string_view> keys) {
  std::string out;
  for (std::string_view k : keys) out += (out.empty() ? "" : ", ") + std::string(k);
  return out;
}

}  // namespace

YamlFields::YamlFields(std::string_view text, std::string file, int first_line,
                       std::span<const std::string_view> keys, Problems& problems)
    : file_(std::move(file)), first_line_(first_line), problems_(&problems), line_(first_line) {
  YAML::Node root;
  try {
    root = YAML::Load(std::string(text));
  } catch (const YAML::ParserException& e) {
    problems.add(file_, first_line_ + e.mark.line, "YAML: " + e.msg);
    ok_ = false;
    return;
  } catch (const YAML::Exception& e) {
    problems.add(file_, first_line_, "YAML: " + e.msg);
    ok_ = false;
    return;
  }
  // An empty document loads as null; it stays ok, with every key missing.
  if (root.IsNull()) return;
  if (!root.IsMap()) {
    problems.add(file_, first_line_ + root.Mark().line, "not a mapping of keys to values");
    ok_ = false;
    return;
  }
  read(root, keys);
}

// The node's marks count from the start of the whole document, so the offset is the outer
// first_line_, not the outer mapping's own line. The node's kind is not checked here: pass a
// mapping, such as mapping() returns.
YamlFields::YamlFields(const YAML::Node& node, std::string what, const YamlFields& outer,
                       std::span<const std::string_view> keys)
    : file_(outer.file_),
      first_line_(outer.first_line_),
      what_(std::move(what)),
      problems_(outer.problems_),
      line_(outer.first_line_ + node.Mark().line) {
  read(node, keys);
}

void YamlFields::read(const YAML::Node& node, std::span<const std::string_view> keys) {
  const std::string in = what_.empty() ? "" : " in " + what_;
  for (auto it = node.begin(); it != node.end(); ++it) {
    const int line = first_line_ + it->first.Mark().line;
    if (!it->first.IsScalar()) {
      problems_->add(file_, line, "a key" + in + " must be text");
      continue;
    }
    const std::string key = it->first.Scalar();
    bool known = false;
    for (std::string_view k : keys) known = known || k == key;
    if (!known) {
      problems_->add(file_, line,
                     "unknown key " + Quoted(key) + in + " (known: " + KeyList(keys) + ")");
      continue;
    }
    // emplace keeps the first value of a repeated key; the later one is only reported.
    if (!values_.emplace(key, Value{it->second, line}).second)
      problems_->add(file_, line, "key " + Quoted(key) + in + " given twice");
  }
}

int YamlFields::line(std::string_view key) const {
  auto it = values_.find(key);
  return it == values_.end() ? line_ : it->second.line;
}

bool YamlFields::empty(std::string_view key) const {
  auto it = values_.find(key);
  if (it == values_.end()) return false;
  const YAML::Node& n = it->second.node;
  return n.IsNull() || (n.IsScalar() && n.Scalar().empty());
}

// Inside "home.de" the key "title" is named "home.de.title".
void YamlFields::wrong(std::string_view key, std::string_view want) const {
  const std::string name = what_.empty() ? std::string(key) : what_ + "." + std::string(key);
  problems_->add(file_, line(key), Quoted(name) + " must be " + std::string(want));
}

std::optional<std::string> YamlFields::text(std::string_view key) const {
  auto it = values_.find(key);
  if (it == values_.end() || it->second.node.IsNull()) return std::nullopt;
  const YAML::Node& n = it->second.node;
  if (!n.IsScalar()) {
    wrong(key, "text");
    return std::nullopt;
  }
  if (n.Scalar().empty()) return std::nullopt;
  return n.Scalar();
}

std::optional<long long> YamlFields::integer(std::string_view key) const {
  auto it = values_.find(key);
  if (it == values_.end() || it->second.node.IsNull()) return std::nullopt;
  long long v = 0;
  // Unlike in text(), a quoted empty value is a problem here, since it does not decode as a
  // number.
  if (!it->second.node.IsScalar() || !YAML::convert<long long>::decode(it->second.node, v)) {
    wrong(key, "a whole number");
    return std::nullopt;
  }
  return v;
}

std::optional<bool> YamlFields::boolean(std::string_view key) const {
  auto it = values_.find(key);
  if (it == values_.end() || it->second.node.IsNull()) return std::nullopt;
  bool v = false;
  if (!it->second.node.IsScalar() || !YAML::convert<bool>::decode(it->second.node, v)) {
    wrong(key, "true or false");
    return std::nullopt;
  }
  return v;
}

std::optional<std::vector<YamlFields::Line>> YamlFields::texts(std::string_view key) const {
  auto it = values_.find(key);
  if (it == values_.end() || it->second.node.IsNull()) return std::nullopt;
  const YAML::Node& n = it->second.node;
  // A single text has the line of its key, and an empty one still makes a list of one.
  if (n.IsScalar()) return std::vector<Line>{{n.Scalar(), it->second.line}};
  std::vector<Line> out;
  // The first item that is not a scalar, a null one included, ends the loop and drops the whole
  // list, with one problem at the key's line. An empty sequence gives an empty list, not nothing.
  bool ok = n.IsSequence();
  for (std::size_t i = 0; ok && i < n.size(); ++i) {
    ok = n[i].IsScalar();
    if (ok) out.push_back({n[i].Scalar(), first_line_ + n[i].Mark().line});
  }
  if (!ok) {
    wrong(key, "a list of texts");
    return std::nullopt;
  }
  return out;
}

std::optional<YAML::Node> YamlFields::mapping(std::string_view key) const {
  auto it = values_.find(key);
  // A key without a value counts as missing, without a problem.
  if (it == values_.end() || it->second.node.IsNull()) return std::nullopt;
  if (!it->second.node.IsMap()) {
    wrong(key, "a mapping of keys to values");
    return std::nullopt;
  }
  return it->second.node;
}

}  // namespace sitebuild
