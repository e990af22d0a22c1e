#!/usr/bin/env bash
# Builds the server (the release preset) and starts it on its default port
# (8080, or $PORT).
#   scripts/run.sh              the sample site
#   SITE=DIR scripts/run.sh     the site in DIR (README: Your own site)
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
cmake --preset release -DQUILLFERN_SITE="$site" >/dev/null
cmake --build --preset release --target quillfern
exec "$root/build/release/cmd/quillfern/quillfern"
