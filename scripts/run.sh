#!/usr/bin/env bash
# Builds the server (the release preset) and starts it on its default port
# (8080, or $PORT).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/setup.sh"
cd "$root"
cmake --preset release >/dev/null
cmake --build --preset release --target quillfern
exec "$root/build/release/cmd/quillfern/quillfern"
