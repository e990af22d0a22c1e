#include "web/layouts/head.h"

#include "web/layouts/live_reload.h"

namespace layouts {

void Assets::body(html::Out& out) const {
  out << R"(<link rel="icon" type="image/png" href="/favicon.png">)"
      << R"(<link href="/css/output.css" rel="stylesheet">)"
      << R"(<script src="/js/htmx.min.js"></script>)";
#ifdef QUILL_LIVE_RELOAD
  out << kLiveReloadScript;
#endif
}

// htmx swaps the answers for addresses without a page too (by default it
// drops 4xx answers) and, deferred, no longer holds up the first paint; the
// font of the page's text is fetched with the stylesheet, not after it; and
// after a swap or a step through the history the document's language
// follows the address, which always starts with it.
void SiteHead::body(html::Out& out) const {
  if (!description_.value.empty())
    out << R"(<meta name="description" content=")" << description_ << R"(">)";
  if (!feed_.empty())
    out << R"(<link rel="alternate" type="application/atom+xml" href=")" << html::URL(feed_)
        << R"(" title=")" << feed_title_ << R"(">)";
  out << R"(<meta name="htmx-config" content='{"responseHandling":[{"code":"204","swap":false},)"
         R"({"code":"[23]..","swap":true},{"code":"404","swap":true},)"
         R"({"code":"[45]..","swap":false,"error":true}]}'>)"
      << R"(<link rel="preload" href="/fonts/Outfit-Latin-Variable.woff2" as="font" type="font/woff2" crossorigin>)"
      << R"(<link rel="icon" type="image/png" href="/favicon.png">)"
      << R"(<link href="/css/output.css" rel="stylesheet">)"
      << R"(<script src="/js/htmx.min.js" defer></script>)"
      << R"(<script>(()=>{const l=()=>{document.documentElement.lang=location.pathname.split("/")[1]};)"
         R"(document.addEventListener("htmx:afterSettle",l);)"
         R"(document.addEventListener("htmx:historyRestore",l)})()</script>)";
  if (live_reload_) out << kLiveReloadScript;
}

}  // namespace layouts
