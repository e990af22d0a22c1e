#!/usr/bin/env bash
# Fails when a file under web/static is not what scripts/assets.sh makes of the
# sources: rebuilds into a temporary folder and compares, naming each file that
# differs, is missing, or is not one of the asset files.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
static="$root/web/static"
tmp=$(mktemp -d "${TMPDIR:-/tmp}/quillfern-assets.XXXXXX")
trap 'rm -rf "$tmp"' EXIT

bash "$root/scripts/assets.sh" "$tmp"
cp "$static/css/input.css" "$tmp/css/input.css"

status=0
while IFS= read -r f; do
  if [ ! -f "$static/$f" ]; then
    echo "web/static/$f: missing" >&2
    status=1
  elif ! cmp -s "$tmp/$f" "$static/$f"; then
    echo "web/static/$f: differs from what scripts/assets.sh makes" >&2
    status=1
  fi
done < <(cd "$tmp" && find . -type f -printf '%P\n' | LC_ALL=C sort)

while IFS= read -r f; do
  if [ ! -e "$tmp/$f" ]; then
    echo "web/static/$f: not an asset file (scripts/assets.sh makes no such file)" >&2
    status=1
  fi
done < <(cd "$static" && find . -type f -printf '%P\n' | LC_ALL=C sort)

if [ "$status" -ne 0 ]; then
  echo "run scripts/assets.sh to refresh web/static" >&2
else
  echo "web/static is up to date"
fi
exit "$status"
