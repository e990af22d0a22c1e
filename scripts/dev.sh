#!/usr/bin/env bash
# The development loop: builds the server, serves it on $PORT (8080 when
# unset), and on every change of a template, web/static/css/input.css or any
# other source of the server rebuilds the stylesheet (Tailwind's own --watch,
# which rewrites web/static/css/output.css), rebuilds the server and restarts
# it on the same port. A build that fails shows the compiler's error and
# leaves the last good server running. A page open in a browser reloads
# itself once the rebuilt server answers (the dev preset's live reload,
# which no other build carries). Ctrl-C stops it all.
#   scripts/dev.sh                    builds in build/dev (the dev preset, Debug)
#   QUILLFERN_DEV_BUILD=DIR scripts/dev.sh   builds in DIR instead
#   SITE=DIR scripts/dev.sh           serves the site in DIR (README: Your own
#                                     site) and watches its files too: a
#                                     change of the site (an edit, a new or
#                                     removed page or file) is appended to the
#                                     server by sitegen, with no compiler; a
#                                     page with a problem shows it, and the
#                                     last good server keeps running
set -euo pipefail
self=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/$(basename "${BASH_SOURCE[0]}")
root=$(cd "$(dirname "$self")/.." && pwd)

# The sources of the server that entr watches, and the site's files; a change
# of a test source does not change the server. Their folders too, so that
# entr sees a file or folder come into any of them (-d); a folder first,
# which is what entr names when no file has changed yet. One line each: its
# kind (f, d), time and size, and its path.
list_sources() {
  local entry='%y %T@ %s %p\n'
  find "$root/cmd" "$root/internal" "$root/platform" "$root/web" -type d -printf "$entry"
  find "$root/CMakeLists.txt" "$root/cmd" "$root/internal" "$root/platform" "$root/web" \
    -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.inc' -o -name '*.cmake' \
    -o -name CMakeLists.txt -o -path "$root/web/static/*" \) -not -name '*_test.cpp' \
    -printf "$entry"
  [ -z "${DEV_SITE:-}" ] || find "$DEV_SITE" \( -type f -o -type d \) -not -path '*/.*' \
    -printf "$entry"
}

# The time and size of a file as the list has them.
stamp() {  # path
  find "$1" -maxdepth 0 -printf '%T@ %s' 2>/dev/null || true
}

# Hands a changed file (or folder) to the builder, named from the site
# folder for the site's own files (which may lie inside the repository),
# else from the repository, with whether it is the site's.
tell_change() {  # changed path
  if [ -n "${DEV_SITE:-}" ] && [[ "$1" == "$DEV_SITE"/* ]]; then
    echo "site ${1#"$DEV_SITE"/}" >"$DEV_STATE/changes"
  else
    echo "server ${1#"$root"/}" >"$DEV_STATE/changes"
  fi
}

# Builds the server; on success puts a copy of it beside the running one
# (the linker may rewrite the built file while the copy serves) and says so
# on the restart channel with the build's time and cause. With a site, the
# copy is the server with the site's bundle appended by sitegen; a change of
# the site itself compiles nothing. The tool is built optimized, in a folder
# of its own: it renders the whole site on every saved page, five times
# slower in a Debug build.
rebuild() {  # cause, whether only the site changed
  local started log built="$DEV_BUILD/cmd/quillfern/quillfern"
  started=$(date +%s%N)
  log=$(mktemp "$DEV_STATE/build.XXXXXX")
  if [ -n "$2" ] && [ -x "$DEV_STATE/quillfern" ]; then
    : >"$log"
  elif ! { ninja -C "$DEV_BUILD" quillfern && { [ -z "$DEV_SITE" ] || ninja -C "$TOOL_BUILD" sitegen; }; } \
    >"$log" 2>&1; then
    grep -v -e '^\[[0-9]*/[0-9]*\] ' -e '^ninja: Entering directory' "$log" >&2 || true
    rm -f "$log"
    build_failed "$1"
    return 0
  fi
  if [ -z "$DEV_SITE" ] && [ -x "$DEV_STATE/quillfern" ] && grep -q '^ninja: no work to do' "$log"; then
    rm -f "$log"
    echo "dev: nothing to rebuild" >&2
    return 0
  fi
  rm -f "$log"
  if [ -n "$DEV_SITE" ]; then
    if ! "$TOOL_BUILD/cmd/sitegen/sitegen" "$DEV_SITE" --onto "$built" \
      -o "$DEV_STATE/quillfern.next" --pictures "$DEV_BUILD/site-pictures" --live-reload; then
      build_failed "$1"
      return 0
    fi
  else
    cp "$built" "$DEV_STATE/quillfern.next"
  fi
  mv -f "$DEV_STATE/quillfern.next" "$DEV_STATE/quillfern"
  echo "$(((($(date +%s%N) - started) / 1000000))) $1" >"$DEV_STATE/restart"
}

build_failed() {  # cause
  if [ -x "$DEV_STATE/quillfern" ]; then
    echo "dev: build failed after a change of $1; the last good server keeps running" >&2
  else
    echo "dev: build failed; the server starts once a change builds" >&2
  fi
}

# entr drops the changes that come while its command runs, so its command
# only hands the changed file to the builder (below) and ends at once. When
# a file comes into a folder, entr runs it once more before it ends, naming
# the file of its last change again (or a folder): the watcher names what
# came then, so a file with the time and size it was handed on with is no
# change.
if [ "${1:-}" = "--changed" ]; then  # run by entr with the changed file
  [ ! -d "$2" ] || exit 0
  handed="$2 $(stamp "$2")"
  ! grep -qxF -- "$handed" "$DEV_STATE/handed" 2>/dev/null || exit 0
  echo "$handed" >>"$DEV_STATE/handed"
  tell_change "$2"
  exit 0
fi

export DEV_SITE=""
if [ -n "${SITE:-}" ]; then
  DEV_SITE=$(cd "$SITE" 2>/dev/null && pwd) || { echo "dev: SITE=$SITE is not a folder" >&2; exit 1; }
fi
"$root/scripts/setup.sh" --dev ${DEV_SITE:+--site}
"$root/scripts/npm_ci.sh"
port=${PORT:-8080}
export DEV_BUILD=${QUILLFERN_DEV_BUILD:-$root/build/dev}
mkdir -p "$DEV_BUILD"
# The server is built without a site (a site is appended to it); configured
# again when a build folder was made with one, and when build/dev was made
# before the dev preset had its live reload. (The tests run dev.sh over
# folders of other presets, which keep their own settings.)
# A build folder configured from another copy of the sources is configured
# anew: CMake refuses to build it from these, and ninja would build those.
forget_other_tree() {  # build folder
  local home
  home=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$1/CMakeCache.txt" 2>/dev/null || true)
  if [ -n "$home" ] && [ "$home" != "$root" ]; then
    rm -rf "$1/CMakeCache.txt" "$1/CMakeFiles" "$1/build.ninja"
  fi
}
forget_other_tree "$DEV_BUILD"
built_site=$(sed -n 's/^QUILLFERN_SITE:[A-Z]*=//p' "$DEV_BUILD/CMakeCache.txt" 2>/dev/null || true)
old_dev=""
if [ "$DEV_BUILD" = "$root/build/dev" ] && ! grep -q '^QUILL_LIVE_RELOAD:BOOL=ON$' "$DEV_BUILD/CMakeCache.txt" 2>/dev/null; then
  old_dev=1
fi
if [ ! -f "$DEV_BUILD/build.ninja" ] || [ -n "$built_site" ] || [ -n "$old_dev" ]; then
  (cd "$root" && cmake --preset dev -B "$DEV_BUILD" -DQUILLFERN_SITE= >/dev/null)
fi
export TOOL_BUILD=$DEV_BUILD/tool
forget_other_tree "$TOOL_BUILD"
if [ -n "$DEV_SITE" ] && [ ! -f "$TOOL_BUILD/build.ninja" ]; then
  (cd "$root" && cmake --preset release -B "$TOOL_BUILD" >/dev/null)
fi
export DEV_STATE
DEV_STATE=$(mktemp -d "$DEV_BUILD/dev-run.XXXXXX")
mkfifo "$DEV_STATE/restart" "$DEV_STATE/changes"
# Held open for reading and writing, so the channels never report their end.
exec 3<>"$DEV_STATE/restart" 4<>"$DEV_STATE/changes"

server="" css="" watcher="" builder=""
stop_all() {
  local pids=()
  for pid in "$server" "$css" "$watcher" "$builder"; do
    [ -n "$pid" ] && kill "$pid" 2>/dev/null && pids+=("$pid")
  done
  [ ${#pids[@]} -eq 0 ] || wait "${pids[@]}" 2>/dev/null || true
  rm -rf "$DEV_STATE"
}
trap stop_all EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

start_server() {
  if [ -n "$server" ]; then
    kill "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
  fi
  PORT=$port "$DEV_STATE/quillfern" 3>&- 4>&- &
  server=$!
}

# Tailwind reports each build with "Done in …", also those that left the
# stylesheet as it was: one line for the first build and one per change.
css_lines() {
  local line sum last=""
  while IFS= read -r line; do
    case "$line" in
      "Done in "*)
        sum=$(cksum <"$root/web/static/css/output.css")
        if [ -z "$last" ]; then
          echo "dev: stylesheet built in ${line#Done in }" >&2
        elif [ "$sum" != "$last" ]; then
          echo "dev: stylesheet rebuilt in ${line#Done in }" >&2
        fi
        last=$sum
        ;;
      "" | "≈ tailwindcss"*) ;;
      *) echo "tailwindcss: $line" >&2 ;;
    esac
  done
}

# What changed between two lists of the watched files and folders: the last
# file or folder that came, or file that changed (unless entr handed it on
# as it is now), else the deepest path that went.
what_changed() {  # list before, list now
  touch "$DEV_STATE/handed"
  awk '
    function path(line) { sub(/^[^ ]* [^ ]* [^ ]* /, "", line); return line }
    FILENAME == ARGV[1] { handed[$0] = 1; next }
    FILENAME == ARGV[2] { old[$0] = 1; was[path($0)] = 1; next }
    {
      p = path($0); now[p] = 1
      if (!($0 in old) && ($1 == "f" || !(p in was)) && !((p " " $2 " " $3) in handed)) changed = p
    }
    END {
      if (changed == "")
        for (p in was)
          if (!(p in now) && length(p) > length(changed)) changed = p
      if (changed != "") print changed
    }' "$DEV_STATE/handed" <(printf '%s\n' "$1") <(printf '%s\n' "$2")
}

# The first build, then one after each change. entr (-d) ends when a file or
# folder comes into a watched folder, and when a watched file vanishes: it
# starts again on the new list, and what came, went or changed meanwhile is
# handed on as a change. What changed while entr was setting its watches up
# is seen by listing again once it has. Ending with nothing changed is
# entr's own failure, which stops dev.sh, as any other end; a name that came
# into a folder and went again (an editor's test of the folder) is no change.
watch_sources() {
  local entr_pid="" status list before change
  trap '[ -z "$entr_pid" ] || { kill "$entr_pid" && wait "$entr_pid"; } 2>/dev/null; exit 0' TERM
  list=$(list_sources)
  echo "server start" >"$DEV_STATE/changes"
  while :; do
    entr -n -d -p bash "$self" --changed /_ <<<"$(cut -d ' ' -f 4- <<<"$list")" &
    entr_pid=$!
    status=0
    sleep 0.2
    if [ "$(list_sources)" != "$list" ]; then
      kill "$entr_pid" 2>/dev/null || true
      wait "$entr_pid" 2>/dev/null || true
      status=2
    else
      wait "$entr_pid" || status=$?
    fi
    entr_pid=""
    case $status in
      1 | 2) ;;
      *) break ;;
    esac
    before=$list
    list=$(list_sources)
    change=$(what_changed "$before" "$list")
    : >"$DEV_STATE/handed"  # what entr handed on is in the new list
    if [ -n "$change" ]; then
      tell_change "$change"
    elif [ "$status" = 1 ]; then
      break
    fi
  done
  echo stop >"$DEV_STATE/restart"
}

# One build after each change that the watcher hands on, the changes of a
# burst (an editor saving several files) in one; a change during a build
# waits in the channel for the next.
build_changes() {
  local kind cause more site_only
  while read -r kind cause <&4; do
    site_only=1
    [ "$kind" = site ] || site_only=""
    while read -r -t 0.1 kind more <&4; do
      [ "$kind" = site ] || site_only=""
    done
    rebuild "$cause" "$site_only"
  done
}

echo "dev: building in $DEV_BUILD" >&2
(cd "$root" && exec "$root/node_modules/.bin/tailwindcss" --minify --watch=always \
  --input web/static/css/input.css --output web/static/css/output.css) \
  3>&- 4>&- </dev/null >/dev/null 2> >(css_lines) &
css=$!
watch_sources 3>&- 4>&- &
watcher=$!
build_changes 3>&- &
builder=$!

while read -r ms cause <&3; do
  if [ "$ms" = stop ]; then
    echo "dev: entr stopped watching the sources" >&2
    exit 1
  fi
  took=$(printf '%d.%01ds' $((ms / 1000)) $((ms % 1000 / 100)))
  if [ -z "$server" ]; then
    what="built in $took; serving http://localhost:$port/de/"
  else
    what="rebuilt in $took after a change of $cause; restarted on port $port"
  fi
  start_server
  echo "dev: $what" >&2
done
