#!/usr/bin/env bash
# Refreshes the generated files under web/static: the vendored htmx script and
# Outfit fonts (from node_modules, installed from package-lock.json when
# missing), robots.txt, the icon and the compiled stylesheet.
#   scripts/assets.sh [OUT]   OUT defaults to web/static; css/input.css is always
#                             read from web/static, so its @source paths hold.
set -euo pipefail

# The site's public address, for robots.txt.
SITE_URL="https://quillfern.example"

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
static="$root/web/static"
out=${1:-$static}
mkdir -p "$out"
out=$(cd "$out" && pwd)
modules="$root/node_modules"

"$root/scripts/npm_ci.sh"

mkdir -p "$out/css" "$out/fonts" "$out/js"
cp "$modules/htmx.org/dist/htmx.min.js" "$out/js/htmx.min.js"
cp "$modules/@fontsource-variable/outfit/files/outfit-latin-wght-normal.woff2" \
  "$out/fonts/Outfit-Latin-Variable.woff2"
cp "$modules/@fontsource-variable/outfit/files/outfit-latin-ext-wght-normal.woff2" \
  "$out/fonts/Outfit-LatinExt-Variable.woff2"

printf 'User-agent: *\nAllow: /\n\n# Host\nHost: %s\n' "$SITE_URL" >"$out/robots.txt"

python3 "$root/scripts/make_favicon.py" "$out/favicon.png"

# The CLI reports progress on stderr; keep it quiet unless it fails.
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! (cd "$root" && "$modules/.bin/tailwindcss" --minify \
  --input "$static/css/input.css" --output "$out/css/output.css") >"$log" 2>&1; then
  cat "$log" >&2
  exit 1
fi
