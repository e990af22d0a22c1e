#!/usr/bin/env bash
# A rolling restart under load, on loopback: two instances of the server (the
# release build) behind Debian's nginx, configured by deploy/nginx/quillfern.conf
# with free ports filled in, and wrk sending requests through nginx while each
# instance in turn is stopped by SIGTERM, waited for, and started again on its
# port. Prints the requests answered, the failed ones and the worst latency
# during the restarts; fails when a request failed or a stop was not clean.
# The load stays on loopback (the instances listen on every address, as the
# server always does).
#   scripts/rolling_restart.sh              restarts each instance once
#   scripts/rolling_restart.sh --rounds N   restarts each N times, in turn
# Everything it starts ends with it; its files live in a temporary folder.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

rounds=1
while [ $# -gt 0 ]; do
  case "$1" in
    --rounds) rounds=${2:?--rounds takes a number}; shift 2 ;;
    *) echo "usage: $0 [--rounds N]" >&2; exit 2 ;;
  esac
done
[[ "$rounds" =~ ^[1-9][0-9]*$ ]] || { echo "rolling: --rounds takes a positive number" >&2; exit 2; }

"$root/scripts/setup.sh" --load
cd "$root"
cmake --preset release >/dev/null
cmake --build --preset release --target quillfern >/dev/null
bin="$root/build/release/cmd/quillfern/quillfern"

work=$(mktemp -d "${TMPDIR:-/tmp}/quillfern-rolling.XXXXXX")
chmod 755 "$work"  # nginx's workers may run as another user
pids=() nginx_pid="" wrk_pid=""
cleanup() {
  local p
  [ -z "$wrk_pid" ] || kill -KILL "$wrk_pid" 2>/dev/null || true
  for p in "${pids[@]}"; do
    kill -TERM "$p" 2>/dev/null && wait "$p" 2>/dev/null || true
  done
  if [ -n "$nginx_pid" ]; then
    kill -QUIT "$nginx_pid" 2>/dev/null || true
    wait "$nginx_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

now() { date +%s.%N; }
ms_since() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.0f", (b - a) * 1000 }'; }

# Three free ports: nginx's and one per instance.
read -r proxy_port port0 port1 < <(python3 -c '
import socket
socks = [socket.socket() for _ in range(3)]
for s in socks:
    s.bind(("", 0))
print(*(s.getsockname()[1] for s in socks))')
ports=("$port0" "$port1")

# The committed example with these ports, listening on loopback only.
sed -e "s/^\( *\)listen 80;/\1listen 127.0.0.1:$proxy_port;/" -e '/listen \[::\]:80;/d' \
  -e "s/127\.0\.0\.1:8081/127.0.0.1:$port0/" -e "s/127\.0\.0\.1:8082/127.0.0.1:$port1/" \
  "$root/deploy/nginx/quillfern.conf" >"$work/quillfern.conf"
for want in "listen 127.0.0.1:$proxy_port;" "server 127.0.0.1:$port0 " "server 127.0.0.1:$port1 "; do
  grep -qF "$want" "$work/quillfern.conf" ||
    { echo "rolling: deploy/nginx/quillfern.conf no longer has the lines this script fills in" >&2; exit 1; }
done
mkdir -p "$work/tmp"
cat >"$work/nginx.conf" <<EOF
worker_processes 2;
pid $work/nginx.pid;
error_log $work/nginx-error.log warn;
events { worker_connections 1024; }
http {
    # When the request ended, how long it took, and which instances it went to.
    log_format timing '\$msec \$request_time \$status "\$upstream_addr"';
    access_log $work/access.log timing buffer=256k;
    client_body_temp_path $work/tmp/body;
    proxy_temp_path $work/tmp/proxy;
    fastcgi_temp_path $work/tmp/fastcgi;
    uwsgi_temp_path $work/tmp/uwsgi;
    scgi_temp_path $work/tmp/scgi;
    include $work/quillfern.conf;
}
EOF

# Accepting connections on the port, within 5 s.
wait_accepting() {  # port pid
  local n
  for ((n = 0; n < 500; n++)); do
    if (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; then return 0; fi
    kill -0 "$2" 2>/dev/null || return 1
    sleep 0.01
  done
  return 1
}

start_instance() {  # index
  PORT=${ports[$1]} "$bin" >/dev/null 2>"$work/instance$1.log" &
  pids[$1]=$!
  wait_accepting "${ports[$1]}" "${pids[$1]}" ||
    { echo "rolling: instance $1 did not start; its log:" >&2; tail -5 "$work/instance$1.log" >&2; exit 1; }
}

windows=()  # start and end of each restart, in seconds since the epoch
restart_instance() {  # index
  local i=$1 t0 status=0 line stop_ms
  t0=$(now)
  kill -TERM "${pids[$i]}"
  wait "${pids[$i]}" || status=$?
  stop_ms=$(ms_since "$t0")
  line=$(tail -n 1 "$work/instance$i.log")
  if [ "$status" -ne 0 ] || [[ "$line" != *" INFO Server stopped "* ]]; then
    echo "rolling: instance $i exited with status $status; its log:" >&2
    tail -5 "$work/instance$i.log" >&2
    exit 1
  fi
  start_instance "$i"
  windows+=("$t0" "$(now)")
  echo "instance $i (port ${ports[$i]}): stopped in $stop_ms ms (${line#*Server stopped })," \
    "serving again after $(ms_since "$t0") ms"
}

start_instance 0
start_instance 1
nginx -p "$work" -c "$work/nginx.conf" -t -q
nginx -p "$work" -c "$work/nginx.conf" -g 'daemon off;' &
nginx_pid=$!
wait_accepting "$proxy_port" "$nginx_pid" || { echo "rolling: nginx did not start" >&2; exit 1; }

# wrk takes the paths in turn: the home page, a content page, the largest
# asset, a small one and the stylesheet.
cat >"$work/paths.lua" <<'EOF'
local paths = {"/de/", "/en/asdf", "/js/htmx.min.js", "/robots.txt", "/css/output.css"}
local i = 0
request = function()
  i = i % #paths + 1
  return wrk.format("GET", paths[i])
end
EOF
# Runs until interrupted (it then prints its figures); the 300 s are a bound.
wrk -t 2 -c 32 -d 300s --timeout 5s --latency -s "$work/paths.lua" \
  "http://127.0.0.1:$proxy_port" >"$work/wrk.txt" 2>&1 &
wrk_pid=$!
started=$(now)

echo "rolling: instances on ports ${ports[*]} behind nginx on $proxy_port; $rounds round(s)"
sleep 1.5
for ((r = 0; r < rounds; r++)); do
  for i in 0 1; do
    restart_instance "$i"
    sleep 1
  done
done
sleep 0.5
stopped=$(now)
load_ms=$(ms_since "$started")
kill -INT "$wrk_pid"
wait "$wrk_pid" || true
wrk_pid=""
kill -QUIT "$nginx_pid"
wait "$nginx_pid" || true
nginx_pid=""

# wrk's count of answers, and of failures: statuses other than 2xx and 3xx,
# and connect, read, write and time-out errors.
answered=$(awk '/requests in/ { print $1 }' "$work/wrk.txt")
non2xx=$(awk '/Non-2xx or 3xx responses:/ { print $NF }' "$work/wrk.txt")
socket_errors=$(awk '/Socket errors:/ { for (i = 3; i <= NF; i++) if ($i ~ /^[0-9]+,?$/) s += $i }
  END { print s + 0 }' "$work/wrk.txt")
failed=$((${non2xx:-0} + ${socket_errors:-0}))
# nginx's log, up to wrk's stop: what it answered other than 200, the requests
# it sent on to the other instance, and the longest request that overlapped a
# restart.
summary=$(awk -v w="${windows[*]}" -v stopped="$stopped" '
  BEGIN { n = split(w, t, " ") }
  $1 < stopped {
    end = $1; took = $2; status = $3
    if (status != 200) other++
    if ($0 ~ /, /) retried++
    for (k = 1; k < n; k += 2)
      if (end >= t[k] && end - took <= t[k + 1] && took > worst) worst = took
  }
  END { printf "%d %d %.0f", other, retried, worst * 1000 }' "$work/access.log")
read -r other retried worst_restart <<<"$summary"

echo "$((2 * rounds)) restarts in $load_ms ms of load"
echo "requests answered: $answered, failed: $failed" \
  "(non-2xx/3xx ${non2xx:-0}, socket errors ${socket_errors:-0}; nginx answered $other other than 200)"
echo "requests nginx sent on to the other instance: $retried"
echo "worst latency during the restarts: $worst_restart ms (nginx, ms resolution);" \
  "over the whole run: $(awk '/^    Latency/ { print $4 }' "$work/wrk.txt") (wrk)"
awk '/Latency Distribution/,/requests in/' "$work/wrk.txt" | sed '$d'
[ "${answered:-0}" -gt 0 ] && [ "$failed" -eq 0 ] && [ "$other" -eq 0 ]
