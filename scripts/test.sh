#!/usr/bin/env bash
# Builds and runs every test: the unit, in-process and end-to-end tests and
# the browser test, in an ordinary build, under AddressSanitizer with
# UndefinedBehaviorSanitizer, and under ThreadSanitizer (the presets check,
# asan and tsan of CMakePresets.json); builds the server with the example
# site (the site preset) and runs that build's tests; fuzzes each target of fuzz/ for a
# bounded time (the fuzz preset, about 20 s each); checks that the C++ sources are
# formatted, that the committed assets are what scripts/assets.sh makes of
# their sources, and that the systemd units of deploy/ verify (the nginx
# recipe is tested behind nginx, tests/e2e/test_front.py). Every build also
# builds the benchmarks, which it does not run.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/setup.sh" --test
jobs=$(nproc)
cd "$root"

echo "== format"
"$root/scripts/check_format.sh"

echo "== assets"
"$root/scripts/check_assets.sh"

run_suite() {  # preset
  echo "== build $1"
  cmake --preset "$1" >/dev/null
  cmake --build --preset "$1"
  echo "== test $1"
  ctest --preset "$1" -j "$jobs"
}

run_suite check

echo "== unit"
"$root/scripts/check_unit.sh" "$root/build/check/cmd/quillfern/quillfern"

run_suite site
run_suite asan
run_suite tsan
run_suite fuzz
