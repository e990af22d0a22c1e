/*
 * Reads the "tags" mapping of the site's settings and makes the address of each label. ReadTags
 * checks keys and languages, has TagSlug turn a label into a slug, and refuses a slug that is
 * taken in the same language. It returns the tags sorted by key, which the binary search in
 * FindTag relies on.
 */
#include "internal/sitebuild/read/tags.h"

#include <glib.h>

#include <algorithm>
#include <map>
#include <memory>
#include <utility>

#include "internal/sitebuild/read/names.h"
#include "platform/text/char_class.h"
#include "platform/text/lower_case.h"
#include "platform/text/utf8.h"

namespace sitebuild {

namespace {

// What stands for a letter in an address, where it is not the letter itself.
std::string_view SpelledOut(char32_t c) {
  // Knows the lower-case letters alone, so the text must be lowered first. An empty result means
  // that the character has no spelling of its own here.
  switch (c) {
    case U'ä':
      return "ae";
    case U'ö':
      return "oe";
    case U'ü':
      return "ue";
    case U'ß':
      return "ss";
    default:
      return {};
  }
}

// These become a hyphen between words. Other characters that are not kept vanish without one, so
// "R&D" gives "rd".
bool PartsWords(char32_t c) {
  return c == '-' || c == '_' || c == '/' || g_unichar_isspace(static_cast<gunichar>(c));
}

}  // namespace

// Null when the tag has no label in `lang`. The pointer leads into `labels` and holds until they
// change.
const Tag::Label* Tag::in(std::string_view lang) const {
  for (const Label& l : labels)
    if (l.lang == lang) return &l;
  return nullptr;
}

// Needs `tags` sorted by key. The search stops at the first key not less than `key`, which may be
// the end or a greater key, so both are ruled out before the pointer is given.
const Tag* FindTag(const Tags& tags, std::string_view key) {
  auto it = std::lower_bound(tags.begin(), tags.end(), key,
                             [](const Tag& t, std::string_view k) { return t.key < k; });
  return it != tags.end() && it->key == key ? &*it : nullptr;
}

// In composed form first, so that "ä" typed as "a" and a combining mark is
// spelled out too.
std::string TagSlug(std::string_view label) {
  // Invalid bytes are replaced first, because g_utf8_normalize returns null for text that is not
  // UTF-8. The view need not end in a null character, so its length is passed; the copy does end
  // in one, hence -1 below. GLib allocates both strings, so g_free must release them.
  std::unique_ptr<gchar, decltype(&g_free)> valid(
      g_utf8_make_valid(label.data(), static_cast<gssize>(label.size())), &g_free);
  std::unique_ptr<gchar, decltype(&g_free)> composed(
      g_utf8_normalize(valid.get(), -1, G_NORMALIZE_NFC), &g_free);
  std::string lower;
  text::AppendLower(lower, composed.get());
  std::string slug;
  // A gap is remembered here and written when the next kept character comes, so a run of spaces
  // gives one hyphen and the ends give none: " Über  uns " becomes "ueber-uns".
  bool parted = false;
  for (std::size_t at = 0; at < lower.size();) {
    const text::Rune r = text::DecodeAt(lower, at);
    const std::string_view spelled = SpelledOut(r.value);
    const bool kept = !spelled.empty() || (r.value != text::kInvalid && text::IsWordChar(r.value));
    if (kept) {
      if (parted && !slug.empty()) slug += '-';
      parted = false;
      if (!spelled.empty())
        slug += spelled;
      else
        slug.append(lower, at, r.width);
    } else if (r.value != text::kInvalid && PartsWords(r.value)) {
      parted = true;
    }
    // Moves on by the bytes just decoded, kept or not, so that `at` stays at the start of a
    // character.
    at += r.width;
  }
  return slug;
}

Tags ReadTags(const YamlFields& fields, std::span<const std::string> languages) {
  Tags tags;
  const auto map = fields.mapping("tags");
  if (!map) return tags;
  Problems& problems = fields.problems();
  const std::string& file = fields.file();
  // Where each address of a language is taken: by which tag, at which line.
  std::map<std::pair<std::string, std::string>, std::pair<std::string, int>> taken;
  for (auto it = map->begin(); it != map->end(); ++it) {
    // yaml-cpp counts lines from 0, the problems from 1.
    const int line = 1 + it->first.Mark().line;
    // A key that is a list or a mapping becomes "" and is left to the check below.
    const std::string key = it->first.IsScalar() ? it->first.Scalar() : std::string();
    if (!IsUID(key)) {
      problems.add(file, line,
                   "tag " + Quoted(key) + ": a tag's key is lower-case letters, digits and \"-\"");
      continue;
    }
    if (!it->second.IsMap()) {
      problems.add(file, line,
                   "tag " + Quoted(key) +
                       " must be a mapping of its label in each language: {de: …, en: …}");
      continue;
    }
    Tag tag{key, {}};
    for (auto l = it->second.begin(); l != it->second.end(); ++l) {
      const int at = 1 + l->first.Mark().line;
      const std::string lang = l->first.IsScalar() ? l->first.Scalar() : std::string();
      const std::string what = "tag " + Quoted(key);
      if (std::find(languages.begin(), languages.end(), lang) == languages.end()) {
        problems.add(file, at,
                     what + ": " + Quoted(lang) + " is not a language of the site (" +
                         Codes(languages) + ")");
        continue;
      }
      // A label with a problem is kept without an address, so that the
      // pages that name the tag are not told it has none.
      Tag::Label& label = tag.labels.emplace_back(Tag::Label{lang, "", "", at});
      // `label` refers into tag.labels and holds for this round: the next emplace_back may move
      // the labels.
      label.text = l->second.IsScalar() ? l->second.Scalar() : std::string();
      if (label.text.empty()) {
        problems.add(file, at, what + ": its label in " + lang + " must be text");
        continue;
      }
      std::string slug = TagSlug(label.text);
      if (slug.empty()) {
        problems.add(file, at,
                     what + ": its label in " + lang + ", " + Quoted(label.text) +
                         ", has no letter or digit to make its address of");
        continue;
      }
      // The language is part of the key, so one slug may serve in two languages. With "Über uns"
      // and "Ueber uns" as German labels of two tags, both give "ueber-uns": the first in the file
      // keeps it and the second is reported with the first one's line.
      if (auto [was, fresh] = taken.try_emplace({lang, slug}, key, at); !fresh) {
        problems.add(file, at,
                     what + ": its label in " + lang + ", " + Quoted(label.text) +
                         ", gives the address /" + lang + "/tags/" + slug + ", which the tag " +
                         Quoted(was->second.first) + " has (line " +
                         std::to_string(was->second.second) + ")");
        continue;
      }
      label.slug = std::move(slug);
    }
    // By language, whatever order the file has them in.
    std::sort(tag.labels.begin(), tag.labels.end(),
              [](const Tag::Label& a, const Tag::Label& b) { return a.lang < b.lang; });
    tags.push_back(std::move(tag));
  }
  // Sorted last, since the loop goes in the file's order to decide which tag has an address first.
  std::sort(tags.begin(), tags.end(), [](const Tag& a, const Tag& b) { return a.key < b.key; });
  return tags;
}

}  // namespace sitebuild
