#!/usr/bin/env bash
# Checks deploy/quillfern.service with systemd-analyze verify, on a copy whose
# ExecStart names the given binary (verify wants the program to exist). Where
# systemd-analyze is missing (it comes with Debian's systemd package), says
# so and skips the check.
#   scripts/check_unit.sh path/to/quillfern
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bin=$(realpath "$1")
if ! command -v systemd-analyze >/dev/null 2>&1; then
  echo "unit: systemd-analyze not found (Debian's systemd package); deploy/quillfern.service not verified"
  exit 0
fi
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
sed "s|^ExecStart=/usr/local/bin/quillfern$|ExecStart=$bin|" "$root/deploy/quillfern.service" \
  >"$dir/quillfern.service"
grep -qxF "ExecStart=$bin" "$dir/quillfern.service" ||
  { echo "unit: no ExecStart=/usr/local/bin/quillfern in deploy/quillfern.service" >&2; exit 1; }
# verify fails on errors but only prints what it ignores (an unknown key, a
# bad value); those fail the check too. Lines about other units pass.
status=0
out=$(systemd-analyze verify "$dir/quillfern.service" 2>&1) || status=$?
[ -z "$out" ] || echo "$out" >&2
if [ "$status" -ne 0 ] || grep -q "quillfern.service" <<<"$out"; then
  echo "unit: deploy/quillfern.service does not verify" >&2
  exit 1
fi
echo "unit: deploy/quillfern.service verified"
