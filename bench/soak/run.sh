#!/usr/bin/env bash
# The soak: the real program in the X session for MIRVANE_SOAK_SECONDS (default 1800) while
# driver.py keeps opening and closing side windows and sends commands and events through every
# area; meanwhile every process of the program's tree (the program, the web engine's web and
# network processes and their sandbox helpers) is sampled once a second. report.py prints the
# figures beside their targets and fails when a reply, an event, a key or a document was lost,
# or when descriptors or threads grew.
# Needs an X session (scripts/bench.sh and the test layer `soak` run this inside
# tests/harness/session.sh) and a test build (automation hooks, the stand-in window).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$(dirname "$0")/../lib/build.sh"
seconds=${MIRVANE_SOAK_SECONDS:-1800}
prog=$build/out/mirvane
observer=$build/out/mirvane_observer
player=$build/tests/mirvane-test-mpris-player
bench_require MIRVANE_TESTS=ON "$prog" "$observer" "$player"
tmp=$(mktemp -d /tmp/mirvane-soak.XXXXXX)
driver=""
cleanup() {
  if [ -n "$driver" ]; then kill "$driver" 2>/dev/null || true; fi
  rm -rf "$tmp"
}
trap cleanup EXIT

. "$root/bench/shell/proc_tree.sh"

# One line per process tree reading: seconds since the first, resident KiB, PSS KiB, open file
# descriptors, threads, processes, web processes, the threads of JavaScriptCore's own pools
# (garbage-collector helpers, collector threads, JIT compilers: started on demand, ended when
# idle, bounded by the processor count), the program's own resident KiB (the first pid), and each
# process's resident KiB as pid:KiB pairs joined by commas (report.py tells the processes that
# live through the run from those that come and go).
# Shell builtins only, so that a reading stays well inside its second on a loaded machine.
sample() {
  local rss=0 pss=0 fds=0 threads=0 n=0 web=0 pool=0 own=-1 each="" p k v comm task
  local -a fd
  for p in $1; do
    [ -d /proc/"$p" ] || continue
    n=$((n + 1))
    while read -r k v _; do
      case $k in
        VmRSS:) rss=$((rss + v)); ((own < 0)) && own=$v; each+="${each:+,}$p:$v" ;;
      esac
    done 2>/dev/null </proc/"$p"/status || true
    while read -r k v _; do
      [ "$k" = Pss: ] && pss=$((pss + v))
    done 2>/dev/null </proc/"$p"/smaps_rollup || true
    fd=(/proc/"$p"/fd/*)
    [ -e "${fd[0]}" ] && fds=$((fds + ${#fd[@]}))
    read -r comm 2>/dev/null </proc/"$p"/comm || comm=""
    [ "$comm" = WebKitWebProces ] && web=$((web + 1))
    # Threads and pool threads from one listing, so that the two agree.
    for task in /proc/"$p"/task/*/comm; do
      read -r comm 2>/dev/null <"$task" || continue
      threads=$((threads + 1))
      # The kernel keeps 15 bytes of a name; WebKit keeps the end of "Heap Collector Thread".
      case $comm in HeapHelper | JITWorker | *"ollector Thread") pool=$((pool + 1)) ;; esac
    done
  done
  echo "$rss $pss $fds $threads $n $web $pool $own ${each:-none}"
}

MIRVANE_BINARY=$prog MIRVANE_OBSERVER=$observer MIRVANE_TEST_PLAYER=$player \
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
# The driver notes when it opens each side window on the same clock (CLOCK_REALTIME).
echo "# start $start" >"$tmp/samples"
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
