#include "internal/components/page/site_source.h"

#include <string>

namespace page {

namespace {

class notFoundCategory final : public std::error_category {
 public:
  const char* name() const noexcept override { return "page"; }
  std::string message(int) const override { return "page not found"; }
};

void Fill(PageHeader& h, const Translation& t) {
  h.UID = t.uid;
  h.Title = t.title;
  h.Link = t.path;
  h.Cover = t.cover;
  h.CoverAlt = t.cover_alt;
}

}  // namespace

std::error_code NotFound() {
  static const notFoundCategory category;
  return {1, category};
}

Result<std::vector<PageHeader>> SiteSource::GetPages(std::string_view lang) const {
  std::vector<PageHeader> headers;
  if (const SiteHome* home = site_->home(lang)) {
    headers.resize(home->tiles.size());
    for (std::size_t i = 0; i < headers.size(); ++i) Fill(headers[i], *home->tiles[i]);
  }
  return {std::move(headers), {}};
}

Result<Page> SiteSource::GetPage(std::string_view lang, std::string_view uid) const {
  const SitePage* p = site_->find(uid);
  const Translation* t = p ? p->in(lang) : nullptr;
  if (!t) return {{}, NotFound()};
  Page page;
  Fill(page, *t);
  page.Content = t->body;
  page.Description = t->description;
  return {std::move(page), {}};
}

std::span<const Translation> SiteSource::Languages(std::string_view uid) const {
  const SitePage* p = site_->find(uid);
  return p ? p->translations : std::span<const Translation>();
}

}  // namespace page
