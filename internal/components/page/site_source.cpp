#include "internal/components/page/site_source.h"

#include <charconv>

#include "internal/templer/middleware.h"
#include "platform/log/log.h"

namespace page {

namespace {

// An answer made when the site was built, sent as it is, from where it lies
// in the executable, as the compiled-in files are.
class Prerendered final : public layouts::View {
 public:
  explicit Prerendered(const Bundle::Answer& a) : a_(a) {}

  int status() const override { return a_.status; }

  // A page rendered on request logs a "path for lang" line for each of its
  // language links that it finds by the request's path; one that was
  // rendered before does so too, so that the log reads the same.
  base::Error document(context::Context& ctx, http::ResponseWriter& w) const override {
    if (ctx.done()) return ctx.err();
    for (int i = 0; i < a_.path_lines; ++i)
      logging::Info("path for lang", {logging::Segments("path", templer::Path(ctx))});
    return send(a_.document, w);
  }
  base::Error fragment(context::Context& ctx, http::ResponseWriter& w) const override {
    if (ctx.done()) return ctx.err();
    return send(a_.fragment, w);
  }

 private:
  static base::Error send(const fs::Node& answer, http::ResponseWriter& w) {
    char length[24];
    const auto end = std::to_chars(length, length + sizeof length, answer.size()).ptr;
    w.header().set("Content-Type", "text/html; charset=utf-8");
    w.header().set("Content-Length", std::string_view(length, end - length));
    return w.write_file(answer, 0, answer.size());
  }
  const Bundle::Answer& a_;
};

std::string_view RequestLanguage(const context::Context& ctx) {
  const templer::RequestPath* where = templer::Find(ctx);
  return where ? where->lang : std::string_view();
}

base::Error NoLanguage() {
  return base::Error::Text("the site has no pages in the request's language");
}

}  // namespace

base::Error SiteSource::ShowHome(const context::Context& ctx, const Show& show) const {
  const Bundle::Answer* a = bundle_.home(RequestLanguage(ctx));
  if (!a) return NoLanguage();
  show(Prerendered(*a));
  return {};
}

base::Error SiteSource::ShowPage(const context::Context& ctx, std::string_view uid,
                                 const Show& show) const {
  const std::string_view lang = RequestLanguage(ctx);
  const Bundle::Answer* a = bundle_.page(lang, uid);
  if (!a) a = bundle_.not_found(lang);
  if (!a) return NoLanguage();
  show(Prerendered(*a));
  return {};
}

base::Error SiteSource::ShowTilePage(const context::Context& ctx, std::string_view number,
                                     const Show& show) const {
  const std::string_view lang = RequestLanguage(ctx);
  const Bundle::Answer* a = bundle_.tile_page(lang, number);
  if (!a) a = bundle_.not_found(lang);
  if (!a) return NoLanguage();
  show(Prerendered(*a));
  return {};
}

}  // namespace page
