#!/usr/bin/env bash
# Builds the server and starts it on its default port (8080, or $PORT).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/setup.sh"
cmake -S "$root" -B "$root/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
ninja -C "$root/build/release" quillfern
exec "$root/build/release/cmd/quillfern/quillfern"
