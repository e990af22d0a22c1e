#!/usr/bin/env bash
# Lighthouse against the server behind the deploy recipe, on loopback: two
# instances of BINARY behind nginx with deploy/nginx/quillfern.conf and a
# certificate made here (scripts/front.sh), and Debian's chromium, headless,
# loading each PATH over HTTPS, for the mobile and the desktop form factor.
# Writes an HTML and a JSON report for each page and form factor and
# scores.md: a table of the four category scores and, for each, the audits
# that fail (below Lighthouse's pass mark of 0.9); prints scores.md.
#   scripts/lighthouse.sh [--out DIR] [BINARY [PATH...]]
#   SITE=SITE_DIR scripts/lighthouse.sh [--out DIR] [PATH...]
# BINARY defaults to the release build (built first; with SITE, of the site in
# SITE_DIR, as scripts/run.sh builds it). The paths default to every address
# of the server's sitemap.xml (a site build's home pages and pages, in each
# of their languages) or, where it has none, to a home page and a content
# page of the sample, /de/ and /en/asdf. DIR defaults to build/lighthouse.
#
# Lighthouse 12.2.3 comes from tools/lighthouse (npm ci from its own lock
# file, kept apart from the root one so that the tests' npm ci stays small).
# chromium trusts the certificate the way a visitor's browser trusts a real
# one: its CA is in a new NSS database of a temporary home folder. Ignoring
# certificate errors (--ignore-certificate-errors) would also pass a
# certificate that a browser refuses, and chromium keeps no answer of such a
# page in its cache.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

out="$root/build/lighthouse"
if [ "${1:-}" = "--out" ]; then
  out=${2:?--out takes a folder}
  shift 2
fi
site="" bin=""
if [ -n "${SITE:-}" ]; then
  site=$(cd "$SITE" 2>/dev/null && pwd) || { echo "lighthouse: SITE=$SITE is not a folder" >&2; exit 1; }
else
  bin=${1:-}
  [ $# -eq 0 ] || shift
fi
paths=("$@")
for p in "${paths[@]}"; do
  [[ "$p" == /* ]] || { echo "lighthouse: a path begins with /: $p" >&2; exit 2; }
done

if [ -n "$site" ]; then
  "$root/scripts/setup.sh" --lighthouse --site
else
  "$root/scripts/setup.sh" --lighthouse
fi
if [ -z "$bin" ]; then
  (cd "$root" && cmake --preset release -DQUILLFERN_SITE="$site" >/dev/null &&
    cmake --build --preset release --target quillfern >/dev/null)
  bin="$root/build/release/cmd/quillfern/quillfern"
fi
bin=$(realpath "$bin")
tools="$root/tools/lighthouse"
if [ ! -f "$tools/node_modules/.package-lock.json" ] ||
  [ "$tools/package-lock.json" -nt "$tools/node_modules/.package-lock.json" ]; then
  (cd "$tools" && npm ci --ignore-scripts --no-audit --no-fund)
fi
mkdir -p "$out"
out=$(realpath "$out")

work=$(mktemp -d "${TMPDIR:-/tmp}/quillfern-lighthouse.XXXXXX")
pids=() nginx_pid="" chromium_pid=""
cleanup() {
  local p
  for p in "$chromium_pid" "${pids[@]}"; do
    [ -z "$p" ] || { kill -TERM "$p" 2>/dev/null && wait "$p" 2>/dev/null || true; }
  done
  if [ -n "$nginx_pid" ]; then
    kill -QUIT "$nginx_pid" 2>/dev/null || true
    wait "$nginx_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

wait_accepting() {  # port pid what
  local n
  for ((n = 0; n < 1000; n++)); do
    if (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; then return 0; fi
    kill -0 "$2" 2>/dev/null || break
    sleep 0.01
  done
  echo "lighthouse: $3 not accepting on port $1" >&2
  exit 1
}

read -r https_port http_port port0 port1 cdp_port < <(python3 -c '
import socket
socks = [socket.socket() for _ in range(5)]
for s in socks:
    s.bind(("127.0.0.1", 0))
print(*(s.getsockname()[1] for s in socks))')

for port in "$port0" "$port1"; do
  PORT=$port "$bin" >/dev/null 2>>"$work/instances.log" &
  pids+=($!)
  wait_accepting "$port" "$!" "the server"
done
if [ ${#paths[@]} -eq 0 ]; then
  mapfile -t paths < <(python3 - "$port0" <<'EOF'
import http.client, sys, urllib.parse, xml.etree.ElementTree as ET

# The sample build has no sitemap: it redirects the address to /de/sitemap.xml.
conn = http.client.HTTPConnection("127.0.0.1", int(sys.argv[1]), timeout=5)
conn.request("GET", "/sitemap.xml")
res = conn.getresponse()
body = res.read()
if res.status != 200 or not res.getheader("Content-Type", "").startswith("application/xml"):
    print("/de/\n/en/asdf")
else:
    ns = "{http://www.sitemaps.org/schemas/sitemap/0.9}"
    for loc in ET.fromstring(body).iter(ns + "loc"):
        print(urllib.parse.urlsplit(loc.text).path)
EOF
  )
  [ ${#paths[@]} -gt 0 ] || { echo "lighthouse: no paths from the server" >&2; exit 1; }
fi
"$root/scripts/front.sh" cert "$work"
"$root/scripts/front.sh" config "$work" "$https_port" "$http_port" "$port0" "$port1"
# Without an OCSP responder in the certificate nginx warns that it staples
# nothing; the rest must be clean.
check=$(nginx -c "$work/nginx.conf" -t -q 2>&1) || { echo "$check" >&2; exit 1; }
grep -v '"ssl_stapling" ignored' <<<"$check" >&2 || true
nginx -c "$work/nginx.conf" -g 'daemon off;' 2>/dev/null &
nginx_pid=$!
wait_accepting "$https_port" "$nginx_pid" "nginx"

mkdir -p "$work/home/.pki/nssdb" "$work/profile"
certutil -N -d "sql:$work/home/.pki/nssdb" --empty-password
certutil -A -d "sql:$work/home/.pki/nssdb" -n "quillfern test CA" -t "C,," -i "$work/tls/ca.pem"
# The closed network here refuses chromium's own background connections, so
# they are switched off. chromium's sandbox needs a user other than root.
flags=(--headless --disable-gpu --disable-quic --no-first-run --disable-background-networking
  --disable-component-update --disable-sync "--user-data-dir=$work/profile"
  "--remote-debugging-port=$cdp_port")
[ "$(id -u)" -ne 0 ] || flags+=(--no-sandbox)
HOME="$work/home" chromium "${flags[@]}" about:blank >"$work/chromium.log" 2>&1 &
chromium_pid=$!
wait_accepting "$cdp_port" "$chromium_pid" "chromium"

lighthouse=(node "$tools/node_modules/lighthouse/cli/index.js" "--port=$cdp_port" --quiet)
# The first page a freshly started chromium loads takes it longer to set up
# (its first navigation's commit, the script context), enough to cost the
# first mobile run a point of Performance for blocking time; a visitor's
# browser has been running for a while. So one run, not counted, goes first.
"${lighthouse[@]}" "https://127.0.0.1:$https_port${paths[0]}" --only-categories=performance \
  --output=json --output-path="$work/warm-up.json"

started=$(date +%s)
reports=()
for path in "${paths[@]}"; do
  name=$(sed -e 's|^/||' -e 's|/$||' -e 's|[^A-Za-z0-9._-]|_|g' <<<"$path")
  for form in mobile desktop; do
    preset=()
    [ "$form" = mobile ] || preset=(--preset=desktop)
    echo "lighthouse: $path, $form"
    "${lighthouse[@]}" "https://127.0.0.1:$https_port$path" "${preset[@]}" \
      --only-categories=performance,accessibility,best-practices,seo \
      --output=html --output=json --output-path="$out/${name:-home}-$form"
    reports+=("$path" "$form" "$out/${name:-home}-$form.report.json")
  done
done
took=$(($(date +%s) - started))

python3 - "$out/scores.md" "$took" "${reports[@]}" <<'EOF'
import json, sys

out, took, rest = sys.argv[1], sys.argv[2], sys.argv[3:]
cats = ["performance", "accessibility", "best-practices", "seo"]
lines = ["| page | form factor | Performance | Accessibility | Best Practices | SEO |",
         "|---|---|---|---|---|---|"]
failing, errored, versions = [], {}, set()
for i in range(0, len(rest), 3):
    path, form, report = rest[i:i + 3]
    r = json.load(open(report))
    if r.get("runtimeError"):
        sys.exit(f"lighthouse: {path} {form}: {r['runtimeError']['message']}")
    versions.add(f"Lighthouse {r['lighthouseVersion']}, {r['environment']['hostUserAgent']}")
    lines.append(f"| {path} | {form} | " + " | ".join(
        "–" if r["categories"][c]["score"] is None else str(round(r["categories"][c]["score"] * 100))
        for c in cats) + " |")
    # Each audit once, with every category that weighs it.
    where = {}
    for c in cats:
        for ref in r["categories"][c]["auditRefs"]:
            where.setdefault(ref["id"], []).append(f"{r['categories'][c]['title']} {ref['weight']}")
    for audit_id, weights in where.items():
        a = r["audits"][audit_id]
        if a["scoreDisplayMode"] == "error":
            errored[audit_id] = weights
        elif (a["score"] is not None and a["score"] < 0.9 and
              a["scoreDisplayMode"] not in ("notApplicable", "manual", "informative")):
            shown = f": {a['displayValue']}" if a.get("displayValue") else ""
            failing.append(f"- {path}, {form}: `{audit_id}`, {a['title']}{shown}"
                           f" (weight: {', '.join(weights)})")
text = "\n".join(lines) + "\n\nFailing audits (score below 0.9):\n\n" + (
    "\n".join(failing) if failing else "none") + "\n"
if errored:
    text += "\nAudits that could not run (no score; Lighthouse leaves them out of the " + \
        "categories' scores): " + ", ".join(
            f"`{a}` ({', '.join(w)})" for a, w in sorted(errored.items())) + "\n"
text += "\n" + "; ".join(sorted(versions)) + f"; {len(rest) // 3} runs in {took} s.\n"
open(out, "w").write(text)
print(text, end="")
EOF
echo "lighthouse: reports in $out"
