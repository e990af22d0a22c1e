#pragma once

#include <string_view>

// The development build's live reload (the CMake option QUILL_LIVE_RELOAD,
// which only the dev preset turns on): each whole page carries the script,
// which asks the server for kLiveReloadPath every half second and reloads
// the tab once a server with another start answers, as scripts/dev.sh's
// rebuilt server does after a saved change. Polled, so that no request
// waits in the server for the next start.
namespace layouts {

// Answered with the server's start, outside the language prefixes; a name
// beginning with "." is no page's, no site file's and no asset's.
inline constexpr std::string_view kLiveReloadPath = "/.live-reload";

// A server without the path redirects it, which the script takes as no
// answer rather than as a new start.
inline constexpr char kLiveReloadScript[] =
    R"(<script>(()=>{let s;const p=()=>fetch("/.live-reload",{cache:"no-store",redirect:"error"}))"
    R"(.then(r=>r.ok?r.text():s).then(t=>{if(s!==undefined&&t!==s)location.reload();)"
    R"(else{s=t;setTimeout(p,500)}},()=>setTimeout(p,500));p()})()</script>)";

}  // namespace layouts
