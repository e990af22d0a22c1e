#!/usr/bin/env bash
# Installs node_modules from package-lock.json when it is missing or stale:
# npm ci leaves its own copy of the lock file, so a newer package-lock.json
# means node_modules no longer matches it.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
modules="$root/node_modules"
if [ ! -x "$modules/.bin/tailwindcss" ] || [ ! -f "$modules/.package-lock.json" ] ||
  [ "$root/package-lock.json" -nt "$modules/.package-lock.json" ]; then
  (cd "$root" && npm ci --ignore-scripts --no-audit --no-fund)
fi
