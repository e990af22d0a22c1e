#include "internal/components/page/site_source.h"

#include <charconv>
#include <set>

#include "internal/templer/middleware.h"
#include "platform/http/url.h"

namespace page {

namespace {

// An answer made when the site was built, sent as it is, from where it lies
// in the executable, as the compiled-in files are.
class Prerendered final : public layouts::View {
 public:
  explicit Prerendered(const Bundle::Row& row) : row_(row) {}

  int status() const override { return row_.status; }
  base::Error document(context::Context& ctx, http::ResponseWriter& w) const override {
    return send(ctx, row_.page, w);
  }
  base::Error fragment(context::Context& ctx, http::ResponseWriter& w) const override {
    return send(ctx, row_.fragment, w);
  }
  base::Error restore(context::Context& ctx, http::ResponseWriter& w) const override {
    return send(ctx, row_.restore, w);
  }

 private:
  static base::Error send(const context::Context& ctx, const fs::Node& answer,
                          http::ResponseWriter& w) {
    if (ctx.done()) return ctx.err();
    char length[24];
    const auto end = std::to_chars(length, length + sizeof length, answer.size()).ptr;
    w.header().set("Content-Type", "text/html; charset=utf-8");
    w.header().set("Content-Length", std::string_view(length, end - length));
    return w.write_file(answer, 0, answer.size());
  }
  const Bundle::Row& row_;
};

// Whether `row` is a page, which the handlers answer with (the others are
// the asset tree's files and the aliases' redirects).
bool IsPage(const Bundle::Row& row) {
  return row.type.empty() && row.target.empty();
}

base::Error NoRow() {
  return base::Error::Text("the site has no answer for the request's path in its language");
}

// `path` escaped, so that it stands for itself in a pattern.
std::string Escaped(std::string_view path) {
  std::string pattern;
  http::EscapePath(path, pattern);
  return pattern;
}

}  // namespace

SiteSource::SiteSource(const Bundle& bundle) : bundle_(bundle) {
  // The rows of one segment are the page routes'; a fallback's pattern
  // covers its folder's rows in every language.
  std::set<std::string_view> folders;
  for (const Bundle::Row& row : bundle.rows())
    if (IsPage(row) && row.path.ends_with("/*") && row.path.rfind('/') > 0)
      folders.insert(row.path.substr(0, row.path.size() - 1));
  std::set<std::string> deeper;
  for (std::string_view folder : folders) deeper.insert(Escaped(folder) + "{name}");
  for (const Bundle::Row& row : bundle.rows()) {
    if (row.lang.empty() && IsPage(row))
      outside_.push_back(Escaped(row.path) + (row.path.ends_with('/') ? "{$}" : ""));
    const std::size_t slash = row.path.rfind('/');
    if (row.lang.empty() || !IsPage(row) || slash == 0 ||
        folders.contains(row.path.substr(0, slash + 1)))
      continue;
    // A final "/" is that one address, not a sub-tree.
    deeper.insert(Escaped(row.path) + (row.path.ends_with('/') ? "{$}" : ""));
  }
  deeper_.assign(deeper.begin(), deeper.end());
}

// The row of the request's path in its language, as the language-prefix
// middleware recorded them.
const Bundle::Row* SiteSource::find(const context::Context& ctx) const {
  const templer::RequestPath* where = templer::Find(ctx);
  if (!where) return nullptr;
  const Bundle::Row* row = bundle_.answer(where->lang, where->local);
  return row && IsPage(*row) ? row : nullptr;
}

base::Error SiteSource::show(const context::Context& ctx, const Show& show) const {
  const Bundle::Row* row = find(ctx);
  if (!row) return NoRow();
  show(Prerendered(*row));
  return {};
}

base::Error SiteSource::ShowHome(const context::Context& ctx, const Show& show) const {
  return this->show(ctx, show);
}

// The request's path under the language is "/" and `uid`.
base::Error SiteSource::ShowPage(const context::Context& ctx, std::string_view,
                                 const Show& show) const {
  return this->show(ctx, show);
}

base::Error SiteSource::ShowMissing(const context::Context& ctx, const Show& show) const {
  const templer::RequestPath* where = templer::Find(ctx);
  const Bundle::Row* row = where ? bundle_.answer(where->lang, "/*") : nullptr;
  if (!row || !IsPage(*row)) return NoRow();
  show(Prerendered(*row));
  return {};
}

bool SiteSource::ShowDeeper(const context::Context& ctx, const Show& show) const {
  const Bundle::Row* row = find(ctx);
  if (row) show(Prerendered(*row));
  return row != nullptr;
}

}  // namespace page
