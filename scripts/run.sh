#!/usr/bin/env bash
# Builds the server (the release preset) and starts it on its default port
# (8080, or $PORT).
#   scripts/run.sh              the sample site
#   SITE=DIR scripts/run.sh     the site in DIR (README: Your own site),
#                               appended by sitegen to the server built
#                               without it: a change of the site compiles
#                               nothing
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
site=""
if [ -n "${SITE:-}" ]; then
  site=$(cd "$SITE" 2>/dev/null && pwd) || { echo "run: SITE=$SITE is not a folder" >&2; exit 1; }
  "$root/scripts/setup.sh" --site
else
  "$root/scripts/setup.sh"
fi
cd "$root"
build=$root/build/release
# A folder configured with a site (QUILLFERN_SITE) builds the server without
# one again.
if [ ! -f "$build/build.ninja" ] || grep -q '^QUILLFERN_SITE:[A-Z]*=.' "$build/CMakeCache.txt"; then
  cmake --preset release -DQUILLFERN_SITE= >/dev/null
fi
if [ -z "$site" ]; then
  cmake --build --preset release --target quillfern
  exec "$build/cmd/quillfern/quillfern"
fi
cmake --build --preset release --target quillfern sitegen
"$build/cmd/sitegen/sitegen" "$site" --onto "$build/cmd/quillfern/quillfern" \
  -o "$build/site/quillfern" --pictures "$build/site/pictures"
exec "$build/site/quillfern"
