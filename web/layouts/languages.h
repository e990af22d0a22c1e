#pragma once

#include "platform/html/component.h"
#include "web/layouts/document.h"

namespace layouts {

// The header's language links: one per supported language, to the current
// page in that language. In a site build (`doc` not null) a language the
// page does not exist in gets a link to that language's home page instead,
// so that no language link leads to a page that is not there. A site
// fragment's links (`from_doc`) are the page's own addresses, so that a
// fragment logs no "path for lang" lines, as the sample's fragments do not.
class LanguageLinks final : public html::ChildContent {
 public:
  explicit LanguageLinks(const Document* doc, bool from_doc = false)
      : doc_(doc), from_doc_(from_doc && doc) {}

 private:
  void body(html::Out& out) const override;
  std::string DocPath(std::string_view lang) const;
  const Document* doc_;
  bool from_doc_;
};

// A site build's document title: the page's title and the site's name.
class DocumentTitle final : public html::ChildContent {
 public:
  explicit DocumentTitle(const Document& doc) : doc_(doc) {}

 private:
  void body(html::Out& out) const override {
    out << R"(<title>)"
        << (doc_.title_escaped ? html::Text::Escaped(doc_.title) : html::Text(doc_.title));
    if (!doc_.title_is_whole) out << R"( – )" << html::Text::Escaped(doc_.name);
    out << R"(</title>)";
  }
  const Document& doc_;
};

}  // namespace layouts
