#include "internal/components/translate/middleware.h"

#include <utility>

#include "internal/templer/middleware.h"
#include "platform/http/redirect.h"

namespace translate {

namespace {

// The first non-empty piece of `path` between slashes, or "" when it has none.
std::string_view first_segment(std::string_view path) {
  std::size_t b = path.find_first_not_of('/');
  if (b == std::string_view::npos) return {};
  return path.substr(b, path.find('/', b) - b);
}

// Replaces `path` by "/" and its non-empty segments after the first, joined
// with "/". The result is never longer than what it is read from, so it is
// written over the text in place and the string keeps its buffer.
void drop_first_segment(std::string& path, std::size_t rest) {
  std::size_t w = 1;
  path[0] = '/';
  const std::size_t n = path.size();
  for (std::size_t r = rest; r < n;) {
    if (path[r] == '/') {
      ++r;
      continue;
    }
    if (w > 1) path[w++] = '/';
    while (r < n && path[r] != '/') path[w++] = path[r++];
  }
  path.resize(w);
}

void redirect(http::ResponseWriter& w, const http::Request& r, std::string_view lang) {
  // Built from the decoded path, so it may hold any byte, CR and LF included;
  // the header writer of the server keeps those from splitting the response.
  // Only a "?" or "#" that the path held escaped is escaped again: as it is,
  // it would end the path there and turn its rest into a query or fragment.
  const http::URL& url = *r.url;
  std::string target;
  target.reserve(1 + lang.size() + url.path.size() + 1 + url.raw_query.size());
  target += '/';
  target += lang;
  for (char c : url.path) {
    if (c == '?')
      target += "%3F";
    else if (c == '#')
      target += "%23";
    else
      target += c;
  }
  http::AppendQuery(target, url.raw_query);
  http::Redirect(w, r, target, 302);
}

}  // namespace

http::Handler Service::Middleware(http::Handler next) const {
  return [self = shared_from_this(), next = std::move(next)](http::ResponseWriter& w,
                                                             const http::Request& r) {
    const std::string& path = r.url->path;
    const std::string_view segment = first_segment(path);
    const std::string* lang = segment.empty() ? nullptr : self->find(segment);
    if (!lang) {
      redirect(w, r, self->detectLanguage(r.header ? r.header->get("Accept-Language") : ""));
      return;
    }
    // The routes below see the path without its prefix; everyone else reads
    // it from the request's record (templer::RequestPath).
    const auto rest = static_cast<std::size_t>(segment.data() - path.data()) + segment.size();
    r.url->rewrite_path([rest](std::string& p) { drop_first_segment(p, rest); });
    templer::Localize(r.context(), *lang, r.url->path);
    context::Context ctx = context::WithValue(r.context(), translationServiceKey, self.get());
    ctx = context::WithValue(ctx, languageKey, std::string_view(*lang));
    next(w, r.with_context(ctx));
  };
}

}  // namespace translate
