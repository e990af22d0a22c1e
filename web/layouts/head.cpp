#include "web/layouts/head.h"

#include "web/layouts/live_reload.h"

namespace layouts {

namespace {

#ifdef QUILL_LIVE_RELOAD
constexpr bool kLiveReloadBuild = true;
#else
constexpr bool kLiveReloadBuild = false;
#endif

}  // namespace

// A site's head: htmx swaps the answers for addresses without a page too (by
// default it drops 4xx answers) and, deferred, no longer holds up the first
// paint; the font of the page's text is fetched with the stylesheet, not
// after it; after a swap or a step through the history the document's
// language follows the address, which always starts with it; a page kept
// in the history keeps the query typed into its search field; and a query
// typed over on a page of results takes that page's place in the history
// rather than adding one for every pause in the typing.
void Head::body(html::Out& out) const {
  if (for_site_) {
    if (!site_.description.value.empty())
      out << R"(<meta name="description" content=")" << site_.description << R"(">)";
    if (!site_.feed.empty())
      out << R"(<link rel="alternate" type="application/atom+xml" href=")" << html::URL(site_.feed)
          << R"(" title=")" << site_.feed_title << R"(">)";
    if (!site_.own_feed.empty())
      out << R"(<link rel="alternate" type="application/atom+xml" href=")"
          << html::URL(site_.own_feed) << R"(" title=")" << site_.own_feed_title << R"(">)";
    out << R"(<meta name="htmx-config" content='{"responseHandling":[{"code":"204","swap":false},)"
           R"({"code":"[23]..","swap":true},{"code":"404","swap":true},)"
           R"({"code":"[45]..","swap":false,"error":true}]}'>)"
        << R"(<link rel="preload" href="/fonts/Outfit-Latin-Variable.woff2" as="font" type="font/woff2" crossorigin>)";
  }
  out << R"(<link rel="icon" type="image/png" href="/favicon.png">)"
      << R"(<link href="/css/output.css" rel="stylesheet">)";
  if (for_site_)
    out << R"(<script src="/js/htmx.min.js" defer></script>)"
        << R"(<script>(()=>{const d=document,l=()=>{d.documentElement.lang=location.pathname.split("/")[1]};)"
           R"(d.addEventListener("htmx:afterSettle",l);)"
           R"(d.addEventListener("htmx:historyRestore",l);)"
           R"(const q=u=>new URL(u,location.href).searchParams.get("q");)"
           R"(d.addEventListener("htmx:beforeHistorySave",e=>e.detail.historyElt.querySelectorAll("input[name=q]").forEach(i=>i.setAttribute("value",i.value)));)"
           R"(d.addEventListener("htmx:beforeHistoryUpdate",e=>{const h=e.detail.history,f=d.getElementById("search");)"
           R"(if(f&&new URL(h.path,location.href).pathname===location.pathname&&location.pathname===new URL(f.action).pathname&&q(h.path)!==q(location.href))h.type="replace"})})()</script>)";
  else
    out << R"(<script src="/js/htmx.min.js"></script>)";
  if (for_site_ && site_.shared) out << *site_.shared;
  if (for_site_ ? site_.live_reload : kLiveReloadBuild) out << kLiveReloadScript;
}

}  // namespace layouts
