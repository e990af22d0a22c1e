/*
 * Renders the list of tags as a content page whose body is an unordered list. TagList builds the
 * page around Entries, which writes a link for each tag and uses PageCount for the number in
 * parentheses.
 */
#include "web/site/tag_list.h"

#include <string>

#include "internal/components/translate/context.h"
#include "web/pages/page.h"

namespace site {

namespace {

class Entries final : public html::ChildContent {
 public:
  explicit Entries(std::span<const TagList::Entry> entries) : entries_(entries) {}

 private:
  void body(html::Out& out) const override {
    out << R"(<ul>)";
    for (const TagList::Entry& e : entries_)
      out << R"(<li><a rel="tag" href=")" << html::URL(e.href) << R"(">)" << html::Text(e.label)
          << R"(</a> ()" << PageCount(e.pages) << R"()</li>)";
    out << R"(</ul>)";
  }
  std::span<const TagList::Entry> entries_;
};

}  // namespace

void PageCount::body(html::Out& out) const {
  std::string text(translate::Text(out.context(), pages_ == 1 ? "tags.pages.one" : "tags.pages"));
  // Only the first placeholder is replaced, its 7 characters giving way to the digits: "{count}
  // Seiten" with 3 becomes "3 Seiten". A text without one is written unchanged.
  if (const std::size_t at = text.find("{count}"); at != std::string::npos)
    text.replace(at, 7, std::to_string(pages_));
  out << html::Text(text);
}

// A page without a cover, so the header stays over the tile.
void TagList::body(html::Out& out, const html::Component&) const {
  // The page takes the addresses of these two locals, so they need names and must live until it is
  // written.
  const components::Picture none;
  const Entries entries(entries_);
  out << pages::ContentPage({html::Text(translate::Text(out.context(), "tags.title")),
                             components::PageHeading::Level::kH1, &none, &entries});
}

}  // namespace site
