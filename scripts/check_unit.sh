#!/usr/bin/env bash
# Checks deploy/quillfern.service and the template deploy/quillfern@.service
# (as its instance quillfern@8081) with systemd-analyze verify, on copies whose
# ExecStart names the given binary (verify wants the program to exist). Where
# systemd-analyze is missing (it comes with Debian's systemd package), says
# so and skips the check.
#   scripts/check_unit.sh path/to/quillfern
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bin=$(realpath "$1")
if ! command -v systemd-analyze >/dev/null 2>&1; then
  echo "unit: systemd-analyze not found (Debian's systemd package); the units in deploy/ not verified"
  exit 0
fi
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
failed=0
for unit in quillfern.service quillfern@.service; do
  sed "s|^ExecStart=/usr/local/bin/quillfern$|ExecStart=$bin|" "$root/deploy/$unit" >"$dir/$unit"
  grep -qxF "ExecStart=$bin" "$dir/$unit" ||
    { echo "unit: no ExecStart=/usr/local/bin/quillfern in deploy/$unit" >&2; exit 1; }
  # A template is checked as one of its instances, which also expands %i.
  target=${unit/@/@8081}
  # verify fails on errors but only prints what it ignores (an unknown key, a
  # bad value); those fail the check too. Lines about other units pass.
  status=0
  out=$(systemd-analyze verify "$dir/$target" 2>&1) || status=$?
  [ -z "$out" ] || echo "$out" >&2
  if [ "$status" -ne 0 ] || grep -qF "$unit" <<<"$out" || grep -qF "$target" <<<"$out"; then
    echo "unit: deploy/$unit does not verify" >&2
    failed=1
  else
    echo "unit: deploy/$unit verified"
  fi
done
exit "$failed"
