#!/usr/bin/env bash
# Fails when a C++ source is not what clang-format (Debian's, with the
# committed .clang-format) makes of it, naming each file that differs.
#   scripts/check_format.sh          check
#   scripts/check_format.sh --fix    reformat those files in place
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  list() { git ls-files -z --cached --others --exclude-standard -- '*.cpp' '*.h'; }
else
  list() { find . \( -path ./build -o -path ./node_modules \) -prune -o \
    \( -name '*.cpp' -o -name '*.h' \) -printf '%P\0'; }
fi

status=0
while IFS= read -r -d '' f; do
  [ -f "$f" ] || continue
  if ! clang-format --style=file "$f" | cmp -s - "$f"; then
    if [ "${1:-}" = "--fix" ]; then
      clang-format --style=file -i "$f"
      echo "$f: reformatted"
    else
      echo "$f: not formatted as .clang-format says" >&2
      status=1
    fi
  fi
done < <(list)

if [ "$status" -ne 0 ]; then
  echo "run scripts/check_format.sh --fix (or clang-format -i on the files above)" >&2
else
  echo "the C++ sources are formatted"
fi
exit "$status"
