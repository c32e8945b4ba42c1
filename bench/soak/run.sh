#!/usr/bin/env bash
# The soak: the real program in the X session for MIRVANE_SOAK_SECONDS (default 600) while
# driver.py keeps opening and closing side windows and sends commands and events through every
# area; meanwhile every process of the program's tree (the program, the web engine's web and
# network processes and their sandbox helpers) is sampled once a second. report.py prints the
# figures beside their targets and fails when a reply, an event, a key or a document was lost,
# or when descriptors or threads grew.
# Needs an X session (scripts/bench.sh and the test layer `soak` run this inside
# tests/harness/session.sh) and a test build (automation hooks, the stand-in window).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${MIRVANE_BUILD_DIR:-$root/build/bench}
seconds=${MIRVANE_SOAK_SECONDS:-600}
prog=$build/out/mirvane
observer=$build/out/mirvane_observer
for exe in "$prog" "$observer"; do
  if [ ! -x "$exe" ]; then
    echo "bench/soak: $exe is missing (build with MIRVANE_TESTS=ON)" >&2
    exit 1
  fi
done
tmp=$(mktemp -d /tmp/mirvane-soak.XXXXXX)
driver=""
cleanup() {
  if [ -n "$driver" ]; then kill "$driver" 2>/dev/null || true; fi
  rm -rf "$tmp"
}
trap cleanup EXIT

. "$root/bench/shell/proc_tree.sh"

# One line per process tree reading: seconds since the first, resident KiB, PSS KiB, open file
# descriptors, threads, processes, web processes.
sample() {
  local procs=$1 rss=0 pss=0 fds=0 threads=0 n=0 web=0 p v
  for p in $procs; do
    [ -d /proc/"$p" ] || continue
    n=$((n + 1))
    v=$(awk '/^VmRSS:/ {r = $2} /^Threads:/ {t = $2} END {print r + 0, t + 0}' /proc/"$p"/status 2>/dev/null) || continue
    rss=$((rss + ${v% *})); threads=$((threads + ${v#* }))
    fds=$((fds + $(ls /proc/"$p"/fd 2>/dev/null | wc -l)))
    [ "$(cat /proc/"$p"/comm 2>/dev/null)" = WebKitWebProces ] && web=$((web + 1))
  done
  pss=$(pss_of "$procs")
  echo "$rss $pss $fds $threads $n $web"
}

MIRVANE_BINARY=$prog MIRVANE_OBSERVER=$observer \
  python3 "$here/driver.py" "$seconds" "$tmp" >"$tmp/driver.log" 2>&1 &
driver=$!
deadline=$((SECONDS + 60))
until [ -s "$tmp/pid" ]; do
  if ((SECONDS > deadline)) || ! kill -0 "$driver" 2>/dev/null; then
    echo "bench/soak: the program did not come up" >&2
    cat "$tmp/driver.log" >&2
    exit 1
  fi
  sleep 0.1
done
pid=$(cat "$tmp/pid")

start=$(date +%s%N)
: >"$tmp/samples"
while [ ! -e "$tmp/done" ] && kill -0 "$driver" 2>/dev/null && kill -0 "$pid" 2>/dev/null; do
  now=$(date +%s%N)
  line="$(((now - start) / 1000000)) $(sample "$(proc_tree "$pid")")"
  # A reading that overlapped the end of the rounds may have caught the shutdown.
  [ -e "$tmp/done" ] && break
  echo "$line" >>"$tmp/samples"
  # the next whole second after the start
  next=$(( (now - start) / 1000000000 + 1 ))
  wait_ns=$(( start + next * 1000000000 - $(date +%s%N) ))
  ((wait_ns > 0)) && sleep "$(awk -v n="$wait_ns" 'BEGIN {printf "%.3f", n / 1e9}')"
done
status=0
wait "$driver" || status=$?
driver=""
if [ "$status" != 0 ] || [ ! -s "$tmp/driver.json" ]; then
  echo "bench/soak: the driver failed (exit $status)" >&2
  cat "$tmp/driver.log" >&2
  exit 1
fi
python3 "$here/report.py" "$tmp/samples" "$tmp/driver.json"
