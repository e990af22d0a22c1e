#!/usr/bin/env bash
# Builds the Go peer with Debian's go, offline, in BUILD_DIR (default: a
# folder under ${TMPDIR:-/tmp}) and prints the binary's path. go:embed reaches
# only files below the package, so the pages and assets are copied there.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
out=${BUILD_DIR:-${TMPDIR:-/tmp}/quillfern-peer-go}
rm -rf "$out/static" "$out/pages"
mkdir -p "$out/pages"
cp "$here/main.go" "$here/go.mod" "$out/"
cp -r "$root/web/static" "$out/static"
cp "$root"/web/testdata/de_*.html "$out/pages/"
cd "$out"
GOFLAGS=-mod=mod GOTOOLCHAIN=local GOPROXY=off GOCACHE="$out/cache" go build -trimpath -o "$out/peer-go" . >&2
echo "$out/peer-go"
