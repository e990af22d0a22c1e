#!/usr/bin/env bash
# Our server against nginx and Go's net/http, on loopback, in one run.
#
#   bench/compare.sh [PATH...]
#
# Builds the release binary, then starts it, nginx (the same bytes as static
# files) and the Go peer (plain, and go-log, which also writes the log lines
# ours writes), all pinned to the same CPUs with the same number of workers,
# each with its standard output and standard error going to a file on disk,
# as a user runs a server. It checks that every server sends the expected
# bytes, runs wrk against each in interleaved rounds (round 1: every server
# on a path, one after the other, then the next path; then round 2 ...), counts
# system calls and TCP segments per request in a run of their own, reads
# memory with IDLE_CONNS idle keep-alive connections open, measures how our
# server scales from 1 worker to WORKERS, and prints the table of targets.
#
# PATH: a request path. hx:/de/ sends "HX-Request: true"; range:/favicon.png
# sends "Range: bytes=0-1023"; close:/de/ sends "Connection: close", so that
# every request comes on a new connection. Default: /de/ hx:/de/ /de/asdf
# hx:/de/asdf /js/htmx.min.js /css/output.css range:/favicon.png / close:/de/
#
# Settings (environment), with their defaults:
#   ROUNDS=3 DURATION=5s WARMUP=1s CONNS=64 THREADS=4   wrk's load, per run
#   WORKERS=4            nginx worker_processes, Go GOMAXPROCS; ours sizes its
#                        pool to the CPUs it may run on
#   SERVER_CPUS=2-5 CLIENT_CPUS=6-9   taskset lists for the servers and wrk
#   PEERS="nginx go go-log"   also "base": the binary BASE_BIN, another build of
#                        ours (before and after a change, in the same rounds);
#                        "site": SITE_BIN, ours with a site (default:
#                        examples/site appended by sitegen to the release
#                        build), asked for /de/SITE_UID wherever the others
#                        are asked for /de/asdf (SITE_UID=garden);
#                        "sample": with SITE= below, the release build without
#                        a site, asked for /de/asdf wherever the others are
#                        asked for /de/SITE_UID (a path below a language:
#                        SITE_UID=tags/gaerten);
#                        and "floor": bench/peer-floor/floor.c (or FLOOR_BIN,
#                        run as FLOOR_BIN WORKERS PORT=ANSWER_FILE...), a server
#                        that answers each request with a fixed answer, on a
#                        port of its own for each path: ours to that path,
#                        captured whole. The least a server can cost on this
#                        machine for each row; where it is no faster than
#                        nginx, wrk is the bound and the summary judges the
#                        row by CPU per request
#   SITE=DIR             ours serves the site in DIR (appended by sitegen to the
#                        release build), and nginx the bytes of its answers:
#                        SITE=examples/site PEERS="nginx sample" bench/compare.sh
#                        /de/ /de/garden hx:/de/garden
#                        A path with a query is the site's search: nginx sends
#                        our page of results for it as a file ("/de/suche?q=Garten+Fluss",
#                        "hx:/de/suche?q=Garten+Fluss"), which ours renders anew
#                        for every request
#   IDLE_CONNS=2000      idle keep-alive connections for the memory reading
#   SCALING=1            0: skip the 1-worker runs
#   BIN=...              a binary of ours to use instead of building one
#   OUT_DIR=...          results (default: a new folder under ${TMPDIR:-/tmp})
#   PORTS=18100-20099    the ports the servers may take, free ones at random
#
# Needs Debian's nginx, golang-go, wrk, linux-perf and iproute2 (nstat, ss):
# scripts/setup.sh --bench installs them. Run it as root or with the right to
# use perf on other processes (kernel.perf_event_paranoid).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)

: "${ROUNDS:=3}" "${DURATION:=5s}" "${WARMUP:=1s}" "${CONNS:=64}" "${THREADS:=4}" "${WORKERS:=4}"
: "${SERVER_CPUS:=2-5}" "${CLIENT_CPUS:=6-9}" "${PEERS:=nginx go go-log}" "${IDLE_CONNS:=2000}"
: "${SCALING:=1}" "${PORTS:=18100-20099}" "${SITE_UID:=garden}"
[ "${1:-}" = -h ] && { sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0; }
[ $# -gt 0 ] || set -- /de/ hx:/de/ /de/asdf hx:/de/asdf /js/htmx.min.js /css/output.css \
  range:/favicon.png / close:/de/
paths=("$@")
OUT_DIR=${OUT_DIR:-$(mktemp -d "${TMPDIR:-/tmp}/quillfern-bench.XXXXXX")}
mkdir -p "$OUT_DIR/raw" "$OUT_DIR/headers" "$OUT_DIR/logs"
chmod a+rx "$OUT_DIR"  # nginx's workers read their files from here
ulimit -n "$(ulimit -Hn)"

say() { printf '%s\n' "$*" | tee -a "$OUT_DIR/log.txt" >&2; }
"$root/scripts/setup.sh" --bench

# ---- build ------------------------------------------------------------------
release=$root/build/release
# A site appended by sitegen to the release build: SITE_DIR OUT
with_site() {
  "$root/scripts/setup.sh" --site
  (cd "$root" && cmake --preset release >/dev/null && cmake --build --preset release --target quillfern sitegen >/dev/null)
  "$release/cmd/sitegen/sitegen" "$1" --onto "$release/cmd/quillfern/quillfern" -o "$2" \
    --pictures "$release/site/pictures"
}
if [ -z "${BIN:-}" ]; then
  say "building the release binary"
  (cd "$root" && cmake --preset release >/dev/null && cmake --build --preset release --target quillfern >/dev/null)
  BIN=$release/cmd/quillfern/quillfern
fi
SAMPLE_BIN=$BIN
if [ -n "${SITE:-}" ]; then
  say "adding the site in $SITE to the release binary"
  with_site "$SITE" "$OUT_DIR/site-server"
  BIN=$OUT_DIR/site-server
fi
if [[ " $PEERS " == *" site "* ]] && [ -z "${SITE_BIN:-}" ]; then
  say "adding examples/site to the release binary"
  with_site "$root/examples/site" "$OUT_DIR/site-peer"
  SITE_BIN=$OUT_DIR/site-peer
fi
gobin=$(BUILD_DIR="$OUT_DIR/peer-go" "$here/peer-go/build.sh")

# ---- servers ----------------------------------------------------------------
names=() kinds=() pids=() ports=() logs=()
declare -A floor_ports  # path -> the floor's port for it
cleanup() {
  local p
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
trap cleanup EXIT
trap 'exit 130' INT TERM

free_port() {
  local p
  while true; do
    p=$((${PORTS%-*} + RANDOM % (${PORTS#*-} - ${PORTS%-*} + 1)))
    [ -z "$(ss -Htan "sport = :$p")" ] && { echo "$p"; return; }
  done
}
pids_of() { echo "$1"; ps --ppid "$1" -o pid= 2>/dev/null | tr -d ' ' || true; }  # a server and its workers
cpu_ticks() {
  local sum=0 p
  for p in $(pids_of "$1"); do
    sum=$((sum + $(sed 's/.*) //' "/proc/$p/stat" 2>/dev/null | awk '{ print $12 + $13 }' || echo 0)))
  done
  echo "$sum"
}
status_kb() {  # PID FIELD: summed over the server's processes
  local sum=0 p v
  for p in $(pids_of "$1"); do
    v=$(awk -v f="$2:" '$1 == f { print $2 }' "/proc/$p/status" 2>/dev/null)
    sum=$((sum + ${v:-0}))
  done
  echo "$sum"
}

# The request of each path, and the path each server is asked for.
header_of() {  # PATH -> the request field it adds, if any
  case $1 in
    hx:*) echo "HX-Request: true" ;;
    range:*) echo "Range: bytes=0-1023" ;;
    close:*) echo "Connection: close" ;;
  esac
}
headers_for() {  # PATH -> hdr, the arguments of curl and wrk that send it
  local h
  h=$(header_of "$1")
  hdr=()
  if [ -n "$h" ]; then hdr=(-H "$h"); fi
}
url_path() { echo "${1#*:}"; }
port_of() {  # INDEX PATH -> the port that server is asked on for the path
  if [ "${kinds[$1]}" = floor ]; then echo "${floor_ports[$2]}"; else echo "${ports[$1]}"; fi
}
target() {  # INDEX PATH -> the path that server is asked for
  local u
  u=$(url_path "$2")
  if [ "${kinds[$1]}" = site ] && [ "$u" = /de/asdf ]; then u=/de/$SITE_UID; fi
  if [ "${kinds[$1]}" = sample ] && [ "$u" = "/de/$SITE_UID" ]; then u=/de/asdf; fi
  echo "$u"
}
slug() { printf '%s' "$1" | tr -c 'A-Za-z0-9._-' _; }

# nginx's documents: the pages, their fragments, the assets, and for "/" a
# file as large as the body of our 302.
nginx_run=$OUT_DIR/nginx
prepare_nginx() {  # REDIRECT_BODY_BYTES
  mkdir -p "$nginx_run/tmp" "$nginx_run/docroot/de" "$nginx_run/fragments/de"
  cp -r "$root/web/static/." "$nginx_run/docroot/"
  cp "$root/web/testdata/de_home.html" "$nginx_run/docroot/de/index.html"
  cp "$root/web/testdata/de_asdf.html" "$nginx_run/docroot/de/asdf"
  cp "$root/web/testdata/de_home.fragment.html" "$nginx_run/fragments/de/index.html"
  cp "$root/web/testdata/de_asdf.fragment.html" "$nginx_run/fragments/de/asdf"
  head -c "$1" /dev/zero | tr '\0' x >"$nginx_run/docroot/redirect.html"
  chmod -R a+rX "$nginx_run"
}

start() {  # NAME KIND [CPUS]
  local name=$1 kind=$2 cpus=${3:-$SERVER_CPUS} port pid log
  port=$(free_port)
  log=$OUT_DIR/logs/$name.log
  : >"$log"
  case $kind in
    ours) PORT=$port taskset -c "$cpus" "$BIN" >>"$log" 2>&1 </dev/null & pid=$! ;;
    base) PORT=$port taskset -c "$cpus" "${BASE_BIN:?base needs BASE_BIN}" >>"$log" 2>&1 </dev/null &
      pid=$! ;;
    site) PORT=$port taskset -c "$cpus" "$SITE_BIN" >>"$log" 2>&1 </dev/null & pid=$! ;;
    sample) PORT=$port taskset -c "$cpus" "$SAMPLE_BIN" >>"$log" 2>&1 </dev/null & pid=$! ;;
    floor)  # a port per path, each answering ours to that path
      local specs=() p
      for p in "${paths[@]}"; do
        port=$(free_port)
        while [[ " ${floor_ports[*]} " == *" $port "* ]]; do port=$(free_port); done
        floor_ports[$p]=$port
        specs+=("$port=$OUT_DIR/floor-answers/$(slug "$p")")
      done
      port=${floor_ports[${paths[0]}]}  # the one the memory readings use: /de/'s where it is
      if [ -n "${floor_ports[/de/]:-}" ]; then port=${floor_ports[/de/]}; fi
      taskset -c "$cpus" "$FLOOR_BIN" "$WORKERS" "${specs[@]}" >>"$log" 2>&1 </dev/null &
      pid=$! ;;
    nginx)
      sed -e "s|@RUN@|$nginx_run|g" -e "s|@PORT@|$port|g" -e "s|@WORKERS@|$WORKERS|g" \
        -e "s|@SITE_UID@|$SITE_UID|g" \
        "$here/peer-nginx/nginx.conf.in" >"$nginx_run/nginx.conf"
      taskset -c "$cpus" nginx -p "$nginx_run" -c "$nginx_run/nginx.conf" -e "$nginx_run/error.log" \
        >>"$log" 2>&1 </dev/null &
      pid=$! ;;
    go) PORT=$port GOMAXPROCS=$WORKERS taskset -c "$cpus" "$gobin" >>"$log" 2>&1 </dev/null & pid=$! ;;
    go-log) PORT=$port GOMAXPROCS=$WORKERS PEER_LOG=1 taskset -c "$cpus" "$gobin" >>"$log" 2>&1 </dev/null & pid=$! ;;
  esac
  names+=("$name") kinds+=("$kind") pids+=("$pid") ports+=("$port") logs+=("$log")
  local i
  for ((i = 0; i < 200; i++)); do
    if [ -n "$(ss -Hltn "sport = :$port")" ]; then
      if [ "$kind" = floor ]; then
        local q ready=1
        for q in "${floor_ports[@]}"; do [ -n "$(ss -Hltn "sport = :$q")" ] || ready=0; done
        [ "$ready" = 1 ] || { sleep 0.05; continue; }
        say "started $name (pid $pid) on 127.0.0.1, a port per path: $(for q in "${paths[@]}"; do printf '%s=%s ' "$q" "${floor_ports[$q]}"; done)"
        return
      fi
      say "started $name (pid $pid) on 127.0.0.1:$port"
      return
    fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  say "$name did not start (see $log)"
  exit 1
}

start ours ours
redirect_bytes=$(curl -s "http://127.0.0.1:${ports[0]}/" | wc -c)
prepare_nginx "$redirect_bytes"
# A site's pages for nginx, and what every server must send for them: our
# answers, as they came.
if [ -n "${SITE:-}" ]; then
  mkdir -p "$OUT_DIR/expected"
  cp -r "$SITE/static/." "$nginx_run/docroot/" 2>/dev/null || true
  searches=()
  for p in "${paths[@]}"; do
    u=${p#*:}
    [[ $u == *\?* ]] && searches+=("$u")
  done
  for u in /de/ "/de/$SITE_UID" "${searches[@]}"; do
    file=${u%%\?*}; file=${file%/}; [ "$u" = /de/ ] && file=/de/index.html
    curl -s --create-dirs "http://127.0.0.1:${ports[0]}$u" -o "$nginx_run/docroot$file"
    curl -s --create-dirs -H "HX-Request: true" "http://127.0.0.1:${ports[0]}$u" \
      -o "$nginx_run/fragments$file"
    cp "$nginx_run/docroot$file" "$OUT_DIR/expected/$(printf '%s' "$u" | tr -c 'A-Za-z0-9._-' _)"
    cp "$nginx_run/fragments$file" "$OUT_DIR/expected/hx_$(printf '%s' "$u" | tr -c 'A-Za-z0-9._-' _)"
  done
  chmod -R a+rX "$nginx_run"
fi
# The floor's answers: ours to each path, whole, head and chunks, as it came.
if [[ " $PEERS " == *" floor "* ]]; then
  if [ -z "${FLOOR_BIN:-}" ]; then
    FLOOR_BIN=$OUT_DIR/floor
    cc -O2 -pthread -o "$FLOOR_BIN" "$here/peer-floor/floor.c"
  fi
  mkdir -p "$OUT_DIR/floor-answers"
  for p in "${paths[@]}"; do
    headers_for "$p"
    curl -s --raw -i "${hdr[@]}" "http://127.0.0.1:${ports[0]}$(target 0 "$p")" \
      >"$OUT_DIR/floor-answers/$(slug "$p")"
  done
fi
for peer in $PEERS; do start "$peer" "$peer"; done
n=${#names[@]}

printf 'server\tphase\trss_kb\tthreads\tnote\n' >"$OUT_DIR/rss.tsv"
rss_row() { printf '%s\t%s\t%s\t%s\t%s\n' "${names[$1]}" "$2" "$(status_kb "${pids[$1]}" VmRSS)" \
  "$(status_kb "${pids[$1]}" Threads)" "${3:-}" >>"$OUT_DIR/rss.tsv"; }
sleep 1
for ((i = 0; i < n; i++)); do rss_row "$i" idle; done

# ---- the bytes --------------------------------------------------------------
expected() {  # PATH -> file with the expected body, or nothing
  if [ -n "${SITE:-}" ]; then
    case $1 in
      /de/ | close:/de/ | "/de/$SITE_UID" | /*\?*) echo "$OUT_DIR/expected/$(slug "$(url_path "$1")")"; return ;;
      hx:/de/ | "hx:/de/$SITE_UID" | hx:*\?*) echo "$OUT_DIR/expected/hx_$(slug "$(url_path "$1")")"; return ;;
    esac
  fi
  case $1 in
    /de/ | close:/de/) echo "$root/web/testdata/de_home.html" ;;
    hx:/de/) echo "$root/web/testdata/de_home.fragment.html" ;;
    /de/asdf) echo "$root/web/testdata/de_asdf.html" ;;
    hx:/de/asdf) echo "$root/web/testdata/de_asdf.fragment.html" ;;
    range:*) head -c 1024 "$root/web/static${1#range:}" >"$OUT_DIR/range.expected"; echo "$OUT_DIR/range.expected" ;;
    /) ;;
    *) if [ -f "$root/web/static$1" ]; then echo "$root/web/static$1"; fi ;;
  esac
}
: >"$OUT_DIR/different.txt"
for ((i = 0; i < n; i++)); do
  for p in "${paths[@]}"; do
    headers_for "$p"
    curl -s -D "$OUT_DIR/headers/${names[$i]}-$(slug "$p").txt" "${hdr[@]}" \
      -o "$OUT_DIR/body.tmp" "http://127.0.0.1:$(port_of "$i" "$p")$(target "$i" "$p")"
    want=""
    case ${kinds[$i]} in site | sample | floor) ;; *) want=$(expected "$p") ;; esac
    got=$(wc -c <"$OUT_DIR/body.tmp")
    if [ -z "$want" ]; then
      say "check ${names[$i]} $p: $(head -1 "$OUT_DIR/headers/${names[$i]}-$(slug "$p").txt" | tr -d '\r'), $got bytes"
    elif cmp -s "$want" "$OUT_DIR/body.tmp"; then
      say "check ${names[$i]} $p: same $got bytes"
    else
      say "check ${names[$i]} $p: DIFFERENT ($got bytes, expected $(wc -c <"$want"))"
      echo "${names[$i]} $p" >>"$OUT_DIR/different.txt"
    fi
  done
done
rm -f "$OUT_DIR/body.tmp"

# ---- load -------------------------------------------------------------------
steal_snap() { awk '/^cpu[0-9]/ { print substr($1, 4), $2 + $3 + $4 + $5 + $6 + $7 + $8 + $9, $9 }' /proc/stat; }
steal_pct() {  # BEFORE AFTER -> the hypervisor's share of the server CPUs' time, %
  local cpus
  cpus=$(python3 -c "import sys; print(' '.join(str(c) for part in sys.argv[1].split(',') for c in (range(int(part.split('-')[0]), int(part.split('-')[-1]) + 1))))" "$SERVER_CPUS")
  awk -v set="$cpus" 'BEGIN { n = split(set, s, " "); for (i = 1; i <= n; i++) want[s[i]] = 1 }
    FNR == NR { t0[$1] = $2; s0[$1] = $3; next }
    ($1 in want) { dt += $2 - t0[$1]; ds += $3 - s0[$1] }
    END { printf "%.0f", (dt > 0 ? 100 * ds / dt : 0) }' <(echo "$1") <(echo "$2")
}
wrk_run() {  # INDEX PATH DURATION RAW -> rps p50_us p99_us requests errors cpu_us_per_req steal
  local i=$1 p=$2 dur=$3 raw=$4 t0 t1 c0 c1 s0 s1
  for l in "${logs[@]}"; do : >"$l"; done  # the logs grow fast; keep the disk free
  s0=$(steal_snap); c0=$(cpu_ticks "${pids[$i]}"); t0=$(date +%s.%N)
  headers_for "$p"
  taskset -c "$CLIENT_CPUS" wrk -t "$THREADS" -c "$CONNS" -d "$dur" --timeout 2s --latency \
    "${hdr[@]}" "http://127.0.0.1:$(port_of "$i" "$p")$(target "$i" "$p")" >"$raw" 2>&1 || true
  t1=$(date +%s.%N); c1=$(cpu_ticks "${pids[$i]}"); s1=$(steal_snap)
  python3 "$here/wrk_result.py" "$raw" "$(getconf CLK_TCK)" "$c0" "$c1" "$t0" "$t1" "$(steal_pct "$s0" "$s1")"
}

say "warm-up"
for ((i = 0; i < n; i++)); do
  for p in "${paths[@]}"; do wrk_run "$i" "$p" "$WARMUP" /dev/null >/dev/null; done
done
printf 'round\tserver\tpath\trps\tp50_us\tp99_us\trequests\terrors\tcpu_us\tsteal\n' >"$OUT_DIR/runs.tsv"
for ((r = 1; r <= ROUNDS; r++)); do
  for p in "${paths[@]}"; do
    for ((i = 0; i < n; i++)); do
      res=$(wrk_run "$i" "$p" "$DURATION" "$OUT_DIR/raw/r$r-${names[$i]}-$(slug "$p").txt")
      printf '%s\t%s\t%s\t%s\n' "$r" "${names[$i]}" "$p" "$res" | tr ' ' '\t' >>"$OUT_DIR/runs.tsv"
      say "round $r  $(printf '%-8s %-20s' "${names[$i]}" "$p") $res"
      kill -0 "${pids[$i]}" 2>/dev/null || { say "${names[$i]} died"; exit 1; }
    done
  done
done

# ---- system calls and segments per request -----------------------------------
# A run of its own per server and path, so that counting costs the timed
# rounds nothing. perf counts the server's system calls; nstat the TCP
# segments the whole host sent (both ends of every loopback connection, and
# whatever else runs on the machine); ss the server's own sockets: segments
# they sent, and the request segments they got, one per request from wrk.
calls="accept4 close shutdown read recvfrom write writev sendmsg sendto sendfile64 epoll_wait epoll_pwait epoll_ctl futex setsockopt nanosleep"
printf 'server\tpath\trequests\tsyscalls\tbreakdown\tnstat_segs\tsrv_segs\tsrv_reqs\n' >"$OUT_DIR/counts.tsv"
for p in "${paths[@]}"; do
  for ((i = 0; i < n; i++)); do
    ev=(-e raw_syscalls:sys_enter)
    for c in $calls; do ev+=(-e "syscalls:sys_enter_$c"); done
    perf_out=$OUT_DIR/raw/perf-${names[$i]}-$(slug "$p").txt
    pidlist=$(pids_of "${pids[$i]}" | paste -sd,)
    raw=$OUT_DIR/raw/count-${names[$i]}-$(slug "$p").txt
    for l in "${logs[@]}"; do : >"$l"; done
    ( sleep 2.5; ss -Htin state established "( sport = :$(port_of "$i" "$p") )" >"$raw.ss" ) &
    ss_pid=$!
    seg0=$(nstat -asz TcpOutSegs | awk '$1 == "TcpOutSegs" { print $2 }')
    headers_for "$p"
    perf stat "${ev[@]}" -x, -p "$pidlist" -o "$perf_out" -- \
      taskset -c "$CLIENT_CPUS" wrk -t "$THREADS" -c "$CONNS" -d 3s --timeout 2s "${hdr[@]}" \
      "http://127.0.0.1:$(port_of "$i" "$p")$(target "$i" "$p")" >"$raw" 2>&1 || true
    seg1=$(nstat -asz TcpOutSegs | awk '$1 == "TcpOutSegs" { print $2 }')
    wait "$ss_pid" || true
    reqs=$(awk '/requests in/ { print $1 }' "$raw")
    total=$(awk -F, '$3 == "raw_syscalls:sys_enter" { print $1 }' "$perf_out")
    breakdown=$(awk -F, '$3 ~ /^syscalls:sys_enter_/ && $1 > 0 { sub("syscalls:sys_enter_", "", $3); printf "%s%s=%s", sep, $3, $1; sep = " " }' "$perf_out")
    srv=$(tr ' \t' '\n\n' <"$raw.ss" |
      awk -F: '$1 == "segs_out" { o += $2 } $1 == "data_segs_in" { d += $2 } END { print o + 0, d + 0 }')
    printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "${names[$i]}" "$p" "${reqs:-0}" "${total:-0}" "$breakdown" \
      "$((seg1 - seg0))" "$(echo "$srv" | tr ' ' '\t')" >>"$OUT_DIR/counts.tsv"
    say "counted ${names[$i]} $p"
  done
done

# ---- memory -----------------------------------------------------------------
sleep 1
for ((i = 0; i < n; i++)); do rss_row "$i" after_load; done
for ((i = 0; i < n; i++)); do
  idle_out=$OUT_DIR/idle-${names[$i]}.txt
  : >"$idle_out"
  python3 "$here/idle_conns.py" "${ports[$i]}" "$IDLE_CONNS" >"$idle_out" 2>&1 &
  helper=$!
  for ((t = 0; t < 300; t++)); do grep -q READY "$idle_out" && break; sleep 0.1; done
  sleep 1
  rss_row "$i" conns "$(awk '/READY/ { print $2 " open" }' "$idle_out")"
  kill "$helper" 2>/dev/null || true
  wait "$helper" 2>/dev/null || true
  sleep 1.5
  rss_row "$i" after_close
done

# ---- scaling: our server with one worker -------------------------------------
if [ "$SCALING" = 1 ]; then
  start ours-1cpu ours "${SERVER_CPUS%%[-,]*}"
  one=$((${#names[@]} - 1))
  wrk_run "$one" /de/ "$WARMUP" /dev/null >/dev/null
  for ((r = 1; r <= ROUNDS; r++)); do
    for i in 0 "$one"; do
      res=$(wrk_run "$i" /de/ "$DURATION" "$OUT_DIR/raw/scaling-r$r-${names[$i]}.txt")
      printf '%s\t%s\t%s\t%s\n' "$r" "${names[$i]}" "scaling:/de/" "$res" | tr ' ' '\t' >>"$OUT_DIR/runs.tsv"
      say "scaling round $r  ${names[$i]} $res"
    done
  done
fi

# ---- report -----------------------------------------------------------------
{
  echo "date: $(date -u +%FT%TZ)"
  echo "host: $(nproc) CPUs ($(awk -F': ' '/model name/ { print $2; exit }' /proc/cpuinfo)), $(uname -r)"
  echo "ours: $(cd "$root" && git rev-parse --short HEAD 2>/dev/null || echo '?') ($BIN)"
  [ -z "${SITE_BIN:-}" ] || echo "site: $SITE_BIN, /de/$SITE_UID in place of /de/asdf"
  [ -z "${SITE:-}" ] || echo "ours: the site in $SITE; sample: $SAMPLE_BIN, /de/asdf in place of /de/$SITE_UID"
  echo "versions: $(nginx -v 2>&1 | sed 's/.*: //'), $(go version | awk '{ print $3 }'), wrk $(dpkg-query -W -f='${Version}' wrk 2>/dev/null)"
  echo "wrk: -t $THREADS -c $CONNS -d $DURATION --latency, on CPUs $CLIENT_CPUS; $ROUNDS interleaved rounds after a $WARMUP warm-up"
  echo "servers: on CPUs $SERVER_CPUS, $WORKERS workers each; standard output and error to a file on disk"
  echo "memory: $IDLE_CONNS idle keep-alive connections, one GET /de/ each"
} >"$OUT_DIR/settings.txt"
python3 "$here/summarize.py" "$OUT_DIR" | tee "$OUT_DIR/summary.md"
if [ -s "$OUT_DIR/different.txt" ]; then
  { echo; echo "WARNING: these answered other bytes than expected:"; sed 's/^/- /' "$OUT_DIR/different.txt"; } |
    tee -a "$OUT_DIR/summary.md"
fi
echo "results in $OUT_DIR" >&2
