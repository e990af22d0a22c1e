/*
 * Splits a page file at its two "---" lines and turns the YAML between them into a FrontMatter.
 * ReadPageText walks the lines with LineAt and IsFence, hands the block to YamlFields, then copies
 * the keys out with their defaults and checks title, dates, slug and tags. Missing fences or a
 * block that YamlFields rejects end the read with nothing; a bad value only adds a problem and the
 * page is still returned, so a caller must look at `problems` as well as at the result.
 */
#include "internal/sitebuild/read/front_matter.h"

#include <algorithm>

#include "internal/sitebuild/read/names.h"
#include "internal/sitebuild/read/yaml_fields.h"

namespace sitebuild {

namespace {

// The problem for an unknown key lists the names in this order, and a test compares that text, so
// a new key goes into both.
constexpr std::string_view kKeys[] = {"title",   "description", "cover",   "cover_alt",
                                      "weight",  "draft",       "aliases", "date",
                                      "updated", "slug",        "tags",    "search"};

// The line at `pos` without its line break, and the position after it.
std::string_view LineAt(std::string_view text, std::size_t pos, std::size_t& next) {
  // For "a\r\nb" and pos 0, nl is 2, next becomes 3 and the line is "a". A last line without a
  // break sets next to text.size(), which ends the caller's loop.
  std::size_t nl = text.find('\n', pos);
  next = nl == std::string_view::npos ? text.size() : nl + 1;
  std::string_view line = text.substr(pos, (nl == std::string_view::npos ? text.size() : nl) - pos);
  if (line.ends_with('\r')) line.remove_suffix(1);
  return line;
}

// The day under `key`; nothing, after a problem, when it is not one.
std::optional<Date> DateOf(const YamlFields& fields, std::string_view key) {
  // A value that is not text has its problem from fields.text already, so only a failed ParseDate
  // adds one here.
  auto text = fields.text(key);
  if (!text) return std::nullopt;
  std::string problem;
  auto date = ParseDate(*text, "\"" + std::string(key) + "\"", problem);
  if (!date) fields.problems().add(fields.file(), fields.line(key), problem);
  return date;
}

bool IsFence(std::string_view line) {
  while (line.ends_with(' ') || line.ends_with('\t')) line.remove_suffix(1);
  return line == "---";
}

}  // namespace

std::optional<PageText> ReadPageText(std::string_view text, const std::string& file,
                                     Problems& problems) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  std::size_t pos = 0;
  if (!IsFence(LineAt(text, 0, pos))) {
    problems.add(file, 1, "no front matter: the file must start with a line \"---\"");
    return std::nullopt;
  }
  const std::size_t start = pos;
  int line = 2;
  std::size_t end = std::string_view::npos;
  for (std::size_t next; pos < text.size(); pos = next, ++line) {
    if (IsFence(LineAt(text, pos, next))) {
      end = pos;
      pos = next;
      break;
    }
  }
  if (end == std::string_view::npos) {
    problems.add(file, 1, "the front matter has no closing line \"---\"");
    return std::nullopt;
  }

  PageText page;
  page.markdown = text.substr(pos);
  page.markdown_line = line + 1;
  YamlFields fields(text.substr(start, end - start), file, 2, kKeys, problems);
  if (!fields.ok()) return std::nullopt;
  FrontMatter& m = page.meta;
  // fields.text gives nothing for a missing, an empty and a non-text title alike. The last has its
  // problem from YamlFields, so only the first two get one here.
  if (auto title = fields.text("title"))
    m.title = *title;
  else if (!fields.has("title"))
    problems.add(file, 1, "no \"title\"");
  else if (fields.empty("title"))
    problems.add(file, fields.line("title"), "\"title\" is empty");
  m.description = fields.text("description").value_or("");
  m.cover = fields.text("cover").value_or("");
  m.cover_line = fields.line("cover");
  m.cover_alt = fields.text("cover_alt").value_or("");
  m.weight = fields.integer("weight").value_or(0);
  m.draft = fields.boolean("draft").value_or(false);
  m.search = fields.boolean("search").value_or(true);
  for (const YamlFields::Line& a :
       fields.texts("aliases").value_or(std::vector<YamlFields::Line>{}))
    m.aliases.push_back({a.text, a.line});
  m.date = DateOf(fields, "date");
  m.date_line = fields.line("date");
  m.updated = DateOf(fields, "updated");
  // Asks has("date") and not m.date: a date that is there but malformed has its own problem
  // already, and must not also be called missing.
  if (m.updated && !fields.has("date"))
    problems.add(file, fields.line("updated"),
                 "\"updated\" needs a \"date\": the day the page was first published");
  else if (m.updated && m.date && *m.updated < *m.date)
    problems.add(
        file, fields.line("updated"),
        "\"updated\" (" + m.updated->iso() + ") is before \"date\" (" + m.date->iso() + ")");
  if (auto slug = fields.text("slug")) {
    m.slug_line = fields.line("slug");
    if (IsUID(*slug))
      m.slug = *slug;
    else
      problems.add(file, m.slug_line,
                   "\"slug\" is the page's address in this language and must be lower-case "
                   "letters, digits and \"-\"");
  }
  for (const YamlFields::Line& t : fields.texts("tags").value_or(std::vector<YamlFields::Line>{})) {
    if (!IsUID(t.text))
      problems.add(file, t.line,
                   "tag " + Quoted(t.text) +
                       ": a tag is named by its key in site.yaml's tags, lower-case letters, "
                       "digits and \"-\"");
    else if (std::any_of(m.tags.begin(), m.tags.end(),
                         [&](const FrontMatter::Tag& seen) { return seen.key == t.text; }))
      problems.add(file, t.line, "tag " + Quoted(t.text) + " given twice");
    else
      m.tags.push_back({t.text, t.line});
  }
  return page;
}

}  // namespace sitebuild
