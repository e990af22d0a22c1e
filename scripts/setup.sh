#!/usr/bin/env bash
# Installs the Debian packages the build (and, with --test, the tests) need,
# when they are missing, and says what it installs.
#   scripts/setup.sh          what building and running the server needs
#   scripts/setup.sh --test   that, and what the tests need
#   scripts/setup.sh --dev    that, and what scripts/dev.sh needs
#   scripts/setup.sh --site   that, and what a site build needs (QUILLFERN_SITE)
#   scripts/setup.sh --load   that, and what tests/load/reliability.py and
#                             scripts/rolling_restart.sh need
#   scripts/setup.sh --bench  that, and what bench/compare.sh needs
#   scripts/setup.sh --lighthouse  that, and what scripts/lighthouse.sh needs
# Options add up: scripts/setup.sh --dev --site.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# Boost's headers for Beast's parser: Debian 12's 1.81, the oldest release
# CMakeLists.txt accepts (its default libboost-dev is older). Google Benchmark
# (libbenchmark-dev) is for bench/, which every build builds. xxHash
# (libxxhash-dev, used from its header alone) checks a site's bundle. The
# search stems words with the Snowball stemmers of libstemmer-dev, linked
# from its static library.
build_pkgs=(cmake ninja-build g++ libboost1.81-dev libgtest-dev libgmock-dev libbenchmark-dev
  libxxhash-dev libstemmer-dev)
# python3 and curl drive the end-to-end tests; Node.js (20 or newer) rebuilds
# the stylesheet for the assets check and runs the browser test in Debian's
# chromium; the icon embeds the sRGB profile of icc-profiles-free; entr
# watches the sources for scripts/dev.sh, which the tests start once;
# clang-format checks the layout of the C++ sources; clang-14 and its
# runtime libraries (libFuzzer, the sanitizers) build the fuzz targets; the
# deploy recipe's test runs Debian's nginx with its brotli module in front of
# the server, with certificates and an OCSP responder from openssl, and
# checks the units with systemd-analyze (systemd). The example site's pages
# are checked by the Nu HTML Checker (npm's vnu-jar, which needs a Java
# runtime: default-jre-headless) and its links by linkchecker, and its feeds
# read by a feed reader's parser (python3-feedparser).
test_pkgs=(python3 curl chromium icc-profiles-free entr clang-format clang-14 libclang-rt-14-dev
  nginx libnginx-mod-http-brotli-filter openssl systemd default-jre-headless linkchecker
  python3-feedparser)
dev_pkgs=(entr)
# A site build's tool, cmd/sitegen: Markdown (cmark-gfm with GitHub's
# extensions), front matter (yaml-cpp), pictures (libvips) and the ids of
# headings, from Unicode's tables (glib, which libvips needs too), found
# through pkg-config, and the colours of code (KDE's KSyntaxHighlighting,
# found through its CMake package); the server itself links none of them.
# The tests build it and the example site; libvips-tools draws the example's
# pictures (scripts/make_example_pictures.py).
site_pkgs=(pkg-config libcmark-gfm-dev libcmark-gfm-extensions-dev libyaml-cpp-dev libvips-dev
  libglib2.0-dev libkf5syntaxhighlighting-dev)
# wrk is the load generator of the idle-connection run and of the rolling
# restart, which also runs two instances behind nginx with the deploy recipe
# (its brotli module, a certificate from openssl) and, over HTTP/2, h2load
# (nghttp2-client).
load_pkgs=(python3 wrk nginx libnginx-mod-http-brotli-filter openssl nghttp2-client)
# bench/compare.sh: the peers (nginx, Go), the load (wrk), the counts (perf
# from linux-perf, nstat and ss from iproute2) and the helpers' python3 and curl;
# bench/search_bench's German prose, the manual pages of manpages-de.
bench_pkgs=(nginx golang-go wrk linux-perf iproute2 python3 curl manpages-de)
# scripts/lighthouse.sh: Lighthouse (Node.js) drives Debian's chromium against
# the server behind nginx with the deploy recipe, whose certificate from
# openssl chromium trusts through an NSS database made by certutil
# (libnss3-tools).
lighthouse_pkgs=(chromium nginx libnginx-mod-http-brotli-filter openssl libnss3-tools python3)

want=("${build_pkgs[@]}")
# --test, --dev and --lighthouse run Node.js tooling.
node_needed=""
for option in "$@"; do
  case "$option" in
    --test) want+=("${test_pkgs[@]}" "${site_pkgs[@]}" libvips-tools) node_needed=1 ;;
    --dev) want+=("${dev_pkgs[@]}") node_needed=1 ;;
    --site) want+=("${site_pkgs[@]}") ;;
    --load) want+=("${load_pkgs[@]}") ;;
    --bench) want+=("${bench_pkgs[@]}") ;;
    --lighthouse) want+=("${lighthouse_pkgs[@]}") node_needed=1 ;;
    *) echo "setup: unknown option $option" >&2; exit 2 ;;
  esac
done
if [ -n "$node_needed" ]; then
  command -v node >/dev/null 2>&1 || want+=(nodejs)
fi

missing=()
for p in "${want[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

if [ -n "$node_needed" ]; then
  major=$(node -p 'process.versions.node.split(".")[0]' 2>/dev/null || echo 0)
  if [ "$major" -lt 20 ]; then
    echo "setup: the tests, scripts/dev.sh and scripts/lighthouse.sh need Node.js 20 or newer (found $(node --version 2>/dev/null || echo none))" >&2
    exit 1
  fi
  command -v npm >/dev/null 2>&1 || { echo "setup: npm is missing" >&2; exit 1; }
fi
