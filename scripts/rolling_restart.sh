#!/usr/bin/env bash
# A rolling restart under load, on loopback: two instances of the server (the
# release build) behind Debian's nginx, configured by deploy/nginx/quillfern.conf
# with free ports and a certificate made here (scripts/front.sh), and a load
# generator sending requests over HTTPS through nginx while each instance in
# turn is stopped by SIGTERM, waited for, and started again on its port.
# Prints the requests answered, the failed ones and the worst latency during
# the restarts; fails when a request failed or a stop was not clean. The load
# stays on loopback (the instances listen on every address, as the server
# always does).
#   scripts/rolling_restart.sh              restarts each instance once; wrk,
#                                           HTTP/1.1 over TLS
#   scripts/rolling_restart.sh --rounds N   restarts each N times, in turn
#   scripts/rolling_restart.sh --h2         h2load over HTTP/2 in place of wrk
# Both ask for compressed answers, as browsers do. Everything it starts ends
# with it; its files live in a temporary folder.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

rounds=1 h2=""
while [ $# -gt 0 ]; do
  case "$1" in
    --rounds) rounds=${2:?--rounds takes a number}; shift 2 ;;
    --h2) h2=1; shift ;;
    *) echo "usage: $0 [--rounds N] [--h2]" >&2; exit 2 ;;
  esac
done
[[ "$rounds" =~ ^[1-9][0-9]*$ ]] || { echo "rolling: --rounds takes a positive number" >&2; exit 2; }

"$root/scripts/setup.sh" --load
cd "$root"
cmake --preset release >/dev/null
cmake --build --preset release --target quillfern >/dev/null
bin="$root/build/release/cmd/quillfern/quillfern"

work=$(mktemp -d "${TMPDIR:-/tmp}/quillfern-rolling.XXXXXX")
pids=() nginx_pid="" load_pid=""
cleanup() {
  local p
  [ -z "$load_pid" ] || kill -KILL "$load_pid" 2>/dev/null || true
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

# Four free ports: nginx's HTTPS and HTTP ones and one per instance.
read -r proxy_port http_port port0 port1 < <(python3 -c '
import socket
socks = [socket.socket() for _ in range(4)]
for s in socks:
    s.bind(("", 0))
print(*(s.getsockname()[1] for s in socks))')
ports=("$port0" "$port1")

# The committed recipe with these ports, listening on loopback only.
"$root/scripts/front.sh" cert "$work"
"$root/scripts/front.sh" config "$work" "$proxy_port" "$http_port" "$port0" "$port1"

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
nginx -c "$work/nginx.conf" -t -q
nginx -c "$work/nginx.conf" -g 'daemon off;' &
nginx_pid=$!
wait_accepting "$proxy_port" "$nginx_pid" || { echo "rolling: nginx did not start" >&2; exit 1; }

# The load takes the paths in turn: the home page, a content page, the largest
# asset, a small one and the stylesheet.
paths=(/de/ /en/asdf /js/htmx.min.js /robots.txt /css/output.css)
origin="https://127.0.0.1:$proxy_port"
if [ -n "$h2" ]; then
  # h2load, run after run until the restarts are done: 16 connections of 4
  # streams each, 900 requests on each connection. nginx ends a connection
  # after 1,000 (keepalive_requests) with a GOAWAY, on which a browser opens
  # a new one but h2load counts the streams it had open as errors and stops
  # that client; a run of a set time would end with requests cut.
  (
    n=0
    while [ ! -e "$work/load-stop" ]; do
      h2load -t 2 -c 16 -m 4 -n $((16 * 900)) -H "Accept-Encoding: br, gzip" \
        "${paths[@]/#/$origin}" >"$work/load-$n.txt" 2>&1 || true
      n=$((n + 1))
    done
  ) &
else
  cat >"$work/paths.lua" <<EOF
local paths = {$(printf '"%s", ' "${paths[@]}")}
local i = 0
request = function()
  i = i % #paths + 1
  return wrk.format("GET", paths[i], {["Accept-Encoding"] = "br, gzip"})
end
EOF
  # Runs until interrupted (it then prints its figures); the 300 s are a bound.
  wrk -t 2 -c 32 -d 300s --timeout 5s --latency -s "$work/paths.lua" "$origin" \
    >"$work/load.txt" 2>&1 &
fi
load_pid=$!
started=$(now)

echo "rolling: instances on ports ${ports[*]} behind nginx on $proxy_port" \
  "($([ -n "$h2" ] && echo "h2load, HTTP/2" || echo "wrk, HTTP/1.1") over TLS); $rounds round(s)"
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
if [ -n "$h2" ]; then
  touch "$work/load-stop"
  wait "$load_pid" || true
else
  kill -INT "$load_pid"
  wait "$load_pid" || true
fi
load_pid=""
kill -QUIT "$nginx_pid"
wait "$nginx_pid" || true
nginx_pid=""

# The client's count of answers, and of failures.
if [ -n "$h2" ]; then
  # "requests: T total, S started, D done, N succeeded, F failed, E errored,
  # X timeout": failed counts every request not answered 2xx, errored ones too.
  read -r runs answered failed errored timedout < <(awk '/^requests:/ {
    runs++; ok += $8; f += $10; e += $12; t += $14 } END { print runs + 0, ok + 0, f + 0, e + 0, t + 0 }' \
    "$work"/load-*.txt)
  failed=$((failed + timedout))
  detail="failed $failed, errored $errored, timed out $timedout, h2load runs $runs"
else
  # wrk: statuses other than 2xx and 3xx, and connect, read, write and
  # time-out errors.
  answered=$(awk '/requests in/ { print $1 }' "$work/load.txt")
  non2xx=$(awk '/Non-2xx or 3xx responses:/ { print $NF }' "$work/load.txt")
  socket_errors=$(awk '/Socket errors:/ { for (i = 3; i <= NF; i++) if ($i ~ /^[0-9]+,?$/) s += $i }
    END { print s + 0 }' "$work/load.txt")
  failed=$((${non2xx:-0} + ${socket_errors:-0}))
  detail="non-2xx/3xx ${non2xx:-0}, socket errors ${socket_errors:-0}"
fi
# nginx's log (scripts/front.sh: end, duration, status, protocol, instances),
# up to half a second after the last restart (after that wrk is stopped, or
# h2load stops by itself, and nginx logs the requests they leave as 499): what it answered other than 200, the requests it sent
# on to the other instance, the protocols, the longest request that
# overlapped a restart, and the 99th percentile of the run.
summary=$(awk -v w="${windows[*]}" -v stopped="$stopped" -v times="$work/times.txt" '
  BEGIN { n = split(w, t, " ") }
  $1 < stopped {
    end = $1; took = $2; status = $3
    if (status != 200) other++
    if ($0 ~ /, /) retried++
    proto[$4]++
    print took > times
    for (k = 1; k < n; k += 2)
      if (end >= t[k] && end - took <= t[k + 1] && took > worst) worst = took
  }
  END {
    for (p in proto) protos = protos (protos ? "," : "") p "=" proto[p]
    printf "%d %d %.0f %s", other, retried, worst * 1000, protos
  }' "$work/access.log")
read -r other retried worst_restart protocols <<<"$summary"
p99=$(sort -n "$work/times.txt" | awk '{ v[NR] = $1 } END { if (NR) printf "%.0f", v[int(NR * 0.99)] * 1000 }')

echo "$((2 * rounds)) restarts in $load_ms ms of load"
echo "requests answered: $answered, failed: $failed" \
  "($detail; nginx answered $other other than 200; protocols $protocols)"
echo "requests nginx sent on to the other instance: $retried"
echo "worst latency during the restarts: $worst_restart ms; p99 of the run: $p99 ms" \
  "(nginx, ms resolution)"
if [ -n "$h2" ]; then
  grep -E '^(status codes:|time for request:)' "$work/load-0.txt" | sed 's/^/first run: /'
else
  awk '/Latency Distribution/,/requests in/' "$work/load.txt" | sed '$d'
fi
[ "${answered:-0}" -gt 0 ] && [ "$failed" -eq 0 ] && [ "$other" -eq 0 ]
