#include "internal/sitebuild/markdown/heading_ids.h"

#include <glib.h>

#include <memory>

#include "platform/http/url.h"
#include "platform/text/lower_case.h"

namespace sitebuild {

namespace {

struct GFree {
  void operator()(gchar* p) const { g_free(p); }
};
using GText = std::unique_ptr<gchar, GFree>;

// `text` as valid UTF-8 in composed form (NFC), so that a heading typed with
// combining marks and a link typed without them meet.
GText Composed(std::string_view text) {
  GText valid(g_utf8_make_valid(text.data(), static_cast<gssize>(text.size())));
  return GText(g_utf8_normalize(valid.get(), -1, G_NORMALIZE_NFC));
}

bool Kept(gunichar c) {
  switch (g_unichar_type(c)) {
    case G_UNICODE_LOWERCASE_LETTER:
    case G_UNICODE_UPPERCASE_LETTER:
    case G_UNICODE_TITLECASE_LETTER:
    case G_UNICODE_MODIFIER_LETTER:
    case G_UNICODE_OTHER_LETTER:
    case G_UNICODE_SPACING_MARK:
    case G_UNICODE_ENCLOSING_MARK:
    case G_UNICODE_NON_SPACING_MARK:
    case G_UNICODE_DECIMAL_NUMBER:
    case G_UNICODE_LETTER_NUMBER:
    case G_UNICODE_OTHER_NUMBER:
      return true;
    default:
      return c == '-' || c == '_';
  }
}

// The ids of the header's language links (web/layouts/languages.cpp) and
// search form (web/site/search_form.cpp), which a fragment swaps by id.
constexpr std::string_view kLayoutIds[] = {"languages", "search"};

}  // namespace

std::string Slug(std::string_view text) {
  const GText composed = Composed(text);
  std::string lower;
  text::AppendLower(lower, composed.get());
  std::string out;
  for (const gchar* p = lower.c_str(); *p; p = g_utf8_next_char(p)) {
    const gunichar c = g_utf8_get_char(p);
    if (g_unichar_isspace(c))
      out += '-';
    else if (Kept(c))
      out.append(p, g_utf8_next_char(p) - p);
  }
  return out;
}

HeadingIds::HeadingIds() {
  for (std::string_view id : kLayoutIds) taken_.emplace(id);
}

std::string HeadingIds::add(std::string_view text) {
  std::string slug = Slug(text);
  // A heading of nothing but punctuation still gets an address.
  if (slug.empty()) slug = "section";
  std::string id = slug;
  for (int n = 1; taken_.contains(id); ++n) id = slug + "-" + std::to_string(n);
  taken_.insert(id);
  return id;
}

std::string FragmentId(std::string_view fragment) {
  std::string decoded;
  if (!http::PercentDecode(fragment, decoded)) decoded = fragment;
  return Composed(decoded).get();
}

}  // namespace sitebuild
