#!/usr/bin/env bash
# Builds and runs every test: the unit, in-process and end-to-end tests and
# the browser test, in an ordinary build, under AddressSanitizer with
# UndefinedBehaviorSanitizer, and under ThreadSanitizer; and checks that the
# committed assets are what scripts/assets.sh makes of their sources.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/setup.sh" --test
jobs=$(nproc)

echo "== assets"
"$root/scripts/check_assets.sh"

run_suite() {  # name, extra cmake arguments...
  local dir="$root/build/$1"
  shift
  echo "== build $(basename "$dir")"
  cmake -S "$root" -B "$dir" -G Ninja "$@" >/dev/null
  ninja -C "$dir"
  echo "== test $(basename "$dir")"
  (cd "$dir" && ctest --output-on-failure -j "$jobs")
}

run_suite check -DCMAKE_BUILD_TYPE=RelWithDebInfo
run_suite asan -DCMAKE_BUILD_TYPE=Debug -DQUILL_SANITIZE=address,undefined
run_suite tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILL_SANITIZE=thread
