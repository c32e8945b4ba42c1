#!/usr/bin/env bash
# The front end's figures against their targets:
#   - script evaluation to first render of each window kind, from the page's own marks;
#   - the embedded bundle: the script file gzipped, and the Brotli table the program carries;
#   - start to `main` painted, against the reference window (a minimal WebKitGTK window that
#     serves the same built front end), alternating runs in one session.
# Needs an X session (scripts/bench.sh runs this inside tests/harness/session.sh).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$(dirname "$0")/../lib/build.sh"
prog=$build/out/mirvane
dist=$build/ui/dist
table=$build/src/manifest/generated/front_end_table.cpp
reference_src=${MIRVANE_WEBKIT_REFERENCE:-$root/../shared/bench/webkit-reference}
runs=${MIRVANE_BENCH_RUNS:-5}
bench_require MIRVANE_TESTS=ON "$prog" "$dist/index.html" "$table"
tmp=$(mktemp -d /tmp/mirvane-bench-ui.XXXXXX)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$tmp"
}
trap cleanup EXIT

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

# ---- script to first render, per window kind ------------------------------------------------
echo "script evaluation to first render (page marks):"
python3 "$here/first_render.py" --binary "$prog" --dist "$dist" --runs "$runs"

# ---- bundle size -------------------------------------------------------------------------------
js=$(ls "$dist"/assets/*.js)
gz=$(gzip -9 -c "$js" | wc -c)
awk -v b="$gz" -v n="$(wc -c <"$js")" \
  'BEGIN {printf "script file gzipped:   %.1f kB (%.1f kB raw)   target < 120 kB\n", b / 1000, n / 1000}'
echo "embedded table (Brotli):"
# Rows of the generated table: {"<path>", {kFileN, <compressed>}, <bytes>},
sed -nE 's/^ *\{"([^"]*)", \{kFile[0-9]+, ([0-9]+)\}, ([0-9]+)\},$/\1 \2 \3/p' "$table" |
  awk '{printf "  %-32s %8d bytes from %8d\n", $1, $2, $3; c += $2; r += $3}
       END {printf "  %-32s %8d bytes from %8d\n", "total", c, r}'

# ---- start to main painted, against the reference window ----------------------------------------
if [ ! -x "$reference_src/build.sh" ]; then
  echo "start to main painted: skipped (no reference window at $reference_src)"
  exit 0
fi
reference=$("$reference_src/build.sh" "$build/webkit-reference" | tail -n1)
export XDG_DATA_HOME=$tmp/data XDG_CACHE_HOME=$tmp/cache XDG_CONFIG_HOME=$tmp/config

# Waits until FILE holds PATTERN (deadline in seconds).
wait_for_line() {
  local file=$1 pattern=$2 deadline=$((SECONDS + ${3:-30}))
  while ((SECONDS < deadline)); do
    grep -q "$pattern" "$file" 2>/dev/null && return 0
    sleep 0.01
  done
  echo "bench/ui: '$pattern' not seen in time" >&2
  return 1
}

# Microseconds from launch to the first map and to the first paint (after the page's load) of
# `main` (program) or of the reference window, as "mapped painted".
start_program() {
  local out=$tmp/program.$1 t0 pid painted
  t0=$(date +%s%N)
  MIRVANE_TRACE_STARTUP=1 "$prog" 2>"$out" &
  pid=$!; pids+=("$pid")
  wait_for_line "$out" "mirvane-trace painted main"
  mapped=$(awk '$2 == "mapped" && $3 == "main" {print $4; exit}' "$out")
  painted=$(awk '$2 == "painted" && $3 == "main" {print $4; exit}' "$out")
  kill "$pid"; wait "$pid" 2>/dev/null || true
  echo $(((mapped - t0) / 1000)) $(((painted - t0) / 1000))
}
start_reference() {
  local out=$tmp/reference.$1 t0 pid painted
  t0=$(date +%s%N)
  "$reference" "$dist" >"$out" 2>/dev/null &
  pid=$!; pids+=("$pid")
  wait_for_line "$out" "reference painted"
  mapped=$(awk '$1 == "reference" && $2 == "mapped" {print $3; exit}' "$out")
  painted=$(awk '$1 == "reference" && $2 == "painted" {print $3; exit}' "$out")
  kill "$pid"; wait "$pid" 2>/dev/null || true
  echo $(((mapped - t0) / 1000)) $(((painted - t0) / 1000))
}

# One unmeasured start of each first: the first launch in a session pays for cold caches.
start_program warm >/dev/null
start_reference warm >/dev/null
: >"$tmp/program"; : >"$tmp/reference"
for ((i = 1; i <= runs; i++)); do
  start_program "$i" >>"$tmp/program"
  start_reference "$i" >>"$tmp/reference"
done
col() { awk -v c="$1" '{print $c}' "$2" | median; }
awk -v pm="$(col 1 "$tmp/program")" -v pp="$(col 2 "$tmp/program")" \
    -v rm="$(col 1 "$tmp/reference")" -v rp="$(col 2 "$tmp/reference")" -v n="$runs" 'BEGIN {
  printf "start to main mapped:  %.1f ms, reference %.1f ms\n", pm / 1000, rm / 1000
  printf "start to main painted: %.1f ms, reference %.1f ms (medians of %d alternating runs)\n", pp / 1000, rp / 1000, n
  printf "painted, ratio to the reference: %.2f   target <= 1.1\n", pp / rp }'
