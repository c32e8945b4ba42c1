#!/usr/bin/env bash
# The shell's figures against their targets: start to `main` mapped and painted, the start-up
# seen from outside beside the bare engine and a native dock (plank), the invoke
# round trip (timed natively: page clocks are coarsened to 1 ms) beside the bare engine's, and
# memory as PSS summed over the program and every process it started, with `main` alone and with
# ten windows open.
# Needs an X session (scripts/bench.sh runs this inside tests/harness/session.sh).
set -euo pipefail
. "$(dirname "$0")/../lib/build.sh"
prog=$build/out/mirvane
bench=$build/out/mirvane_bench_shell
bench_require MIRVANE_TESTS=ON "$prog" "$bench"
tmp=$(mktemp -d /tmp/mirvane-bench-shell.XXXXXX)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$tmp"
}
trap cleanup EXIT
export XDG_DATA_HOME=$tmp/data XDG_CACHE_HOME=$tmp/cache XDG_CONFIG_HOME=$tmp/config
runs=${MIRVANE_BENCH_RUNS:-5}

. "$(dirname "$0")/proc_tree.sh"
# PSS in KiB of a process and all its descendants.
pss_tree() { pss_of "$(proc_tree "$1")"; }

# Waits until FILE holds PATTERN (deadline in seconds).
wait_for_line() {
  local file=$1 pattern=$2 deadline=$((SECONDS + ${3:-30}))
  while ((SECONDS < deadline)); do
    grep -q "$pattern" "$file" 2>/dev/null && return 0
    sleep 0.01
  done
  echo "bench/shell: '$pattern' not seen in time" >&2
  return 1
}

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

# The largest of three readings a second apart: a reading taken while a process is still
# starting or collecting garbage can come out low.
pss_settled() {
  local best=0 v
  for _ in 1 2 3; do
    sleep 1
    v=$(pss_tree "$1")
    ((v > best)) && best=$v
  done
  echo "$best"
}

# ---- start-up and `main` alone ---------------------------------------------------------------
: >"$tmp/mapped"; : >"$tmp/painted"; : >"$tmp/pss_main"
for ((i = 1; i <= runs; i++)); do
  trace=$tmp/trace.$i
  t0=$(date +%s%N)
  MIRVANE_TRACE_STARTUP=1 "$prog" 2>"$trace" &
  pid=$!; pids+=("$pid")
  wait_for_line "$trace" "mirvane-trace painted main"
  mapped=$(awk '$2 == "mapped" && $3 == "main" {print $4; exit}' "$trace")
  painted=$(awk '$2 == "painted" && $3 == "main" {print $4; exit}' "$trace")
  echo $(((mapped - t0) / 1000)) >>"$tmp/mapped"
  echo $(((painted - t0) / 1000)) >>"$tmp/painted"
  if [ "$i" -eq 1 ]; then
    # Let the web process finish its start-up work before reading its memory.
    sleep 2
    pss_settled "$pid" >>"$tmp/pss_main"
  fi
  kill "$pid"; wait "$pid" 2>/dev/null || true
done
us_to_ms() { awk '{printf "%.1f", $1 / 1000}'; }
echo "start to main mapped:  $(median <"$tmp/mapped" | us_to_ms) ms (median of $runs)   target <= 150 ms"
echo "start to first paint:  $(median <"$tmp/painted" | us_to_ms) ms (median of $runs)   target <= 250 ms"

# ---- start-up seen from outside, against the bare engine and a native dock -------------------
# The start-up probe starts a program and polls its window's pixels on the root every 4 ms:
# "mapped" is the first poll the window is viewable, "content" the first at which 0.5% of its
# pixels are not black (no compositor: unpainted transparent pixels show black). Alternating runs
# in this one session of: Mirvane with no start-up frame (a first run), Mirvane with the frame its
# previous run left, the reference window (a bare WebKitGTK view of the same front end) and plank
# (a native GTK dock, with its own private settings).
probe=$build/out/mirvane_startup_probe
reference_src=${MIRVANE_WEBKIT_REFERENCE:-$root/../shared/bench/webkit-reference}
if [ -x "$probe" ] && [ -x "$reference_src/build.sh" ] && command -v plank >/dev/null; then
  reference=$("$reference_src/build.sh" "$build/webkit-reference" | tail -n 1)
  su=$tmp/startup; mkdir -p "$su/data/com.mirvane.app" "$su/plank-data" "$su/plank-config"
  # A dock as a user has it: a few buttons at a saved place.
  cat >"$su/data/com.mirvane.app/config.json" <<'JSON'
{"version": 1, "theme": "dark", "language": "en", "isFirstRun": false, "configured": true,
 "opacity": 0.85, "size": 1, "showNames": true, "textSize": "medium", "orderMode": "ctrlDrag",
 "checkUpdates": false, "position": {"x": 300, "y": 200},
 "buttons": [{"id": 1, "type": "keyboard", "action": "key:b", "label": "Brush", "emoji": "🖌️", "innerText": "b"},
             {"id": 2, "type": "keyboard", "action": "mix:ctrl + z", "label": "Undo", "emoji": "↩️"},
             {"id": 3, "type": "system", "action": "clock", "label": "Clock", "emoji": "🕐"},
             {"id": 4, "type": "extras", "action": "separator", "label": "|", "emoji": ""},
             {"id": 5, "type": "system", "action": "notepad", "label": "Notes", "emoji": "📝"}]}
JSON
  frame=$su/cache/com.mirvane.app/startup/main.png
  # Runs the probe on a program; appends "mapped_us content_us" to FILE.
  measure() {
    local file=$1; shift
    "$probe" --once --log "$su/last.log" "$@" | awk '$1 == "mapped" {m = $2} $1 == "content" {c = $2}
      END {print m, c}' >>"$file"
  }
  mirvane_env=(env XDG_DATA_HOME="$su/data" XDG_CACHE_HOME="$su/cache" XDG_CONFIG_HOME="$su/config")
  # One run that settles and leaves the frame the "later runs" start with.
  "${mirvane_env[@]}" "$prog" 2>/dev/null & pid=$!; pids+=("$pid")
  for _ in $(seq 1 300); do [ -f "$frame" ] && break; sleep 0.05; done
  kill "$pid"; wait "$pid" 2>/dev/null || true
  cp "$frame" "$su/frame.png"
  : >"$su/first"; : >"$su/later"; : >"$su/reference"; : >"$su/plank"
  startup_runs=${MIRVANE_BENCH_STARTUP_RUNS:-9}
  for ((i = 1; i <= startup_runs; i++)); do
    rm -f "$frame"
    measure "$su/first" -- "${mirvane_env[@]}" "$prog"
    cp "$su/frame.png" "$frame"
    measure "$su/later" -- "${mirvane_env[@]}" "$prog"
    measure "$su/reference" -- "$reference" "$build/ui/dist"
    measure "$su/plank" -- env XDG_DATA_HOME="$su/plank-data" XDG_CONFIG_HOME="$su/plank-config" plank
  done
  col() { awk -v c="$1" '{print $c}' "$2" | median; }
  ms() { awk '{printf "%.0f", $1 / 1000}'; }
  for who in first later reference plank; do
    printf -v "${who}_m" %s "$(col 1 "$su/$who")"; printf -v "${who}_c" %s "$(col 2 "$su/$who")"
  done
  ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }
  echo "start-up, outside (median of $startup_runs alternating runs; mapped / content visible):"
  echo "  mirvane, later run:  $(ms <<<"$later_m") / $(ms <<<"$later_c") ms   (the frame its last run left)"
  echo "  mirvane, first run:  $(ms <<<"$first_m") / $(ms <<<"$first_c") ms   (no frame)"
  echo "  reference window:    $(ms <<<"$reference_m") / $(ms <<<"$reference_c") ms"
  echo "  plank:               $(ms <<<"$plank_m") / $(ms <<<"$plank_c") ms"
  echo "  content / reference: later x$(ratio "$later_c" "$reference_c"), first x$(ratio "$first_c" "$reference_c")"
  echo "  content / plank:     later x$(ratio "$later_c" "$plank_c"), first x$(ratio "$first_c" "$plank_c")   target <= 1.0"
else
  echo "start-up, outside: skipped (needs $probe, the reference window at $reference_src and plank)"
fi

# ---- invoke round trip, against the engine's own floor --------------------------------------------
# The reference window (a bare WebKitGTK view answering a posted string, timed the same way) and
# the shell's invoke, alternating in this one session so both see the same machine. Each side's
# figure is the median over the rounds of that round's percentile; the ratios are the medians of
# the per-round ratios, each taken between two runs a moment apart, which cancels most of what a
# busy machine adds to both.
calls=${MIRVANE_BENCH_CALLS:-2000}
rounds=${MIRVANE_BENCH_ROUNDS:-15}
field() { sed -n "s/.*$1=\([0-9.]*\).*/\1/p"; }
if [ -x "$reference_src/build.sh" ] && [ -f "$build/ui/dist/index.html" ]; then
  reference=${reference:-$("$reference_src/build.sh" "$build/webkit-reference" | tail -n 1)}
  : >"$tmp/ref"; : >"$tmp/ours"
  for ((i = 1; i <= rounds; i++)); do
    "$reference" "$build/ui/dist" --echo "$calls" | grep "reference echo" >>"$tmp/ref"
    "$bench" invoke "$calls" | grep "shell invoke" >>"$tmp/ours"
  done
  ref50=$(field p50_us <"$tmp/ref" | median); ref99=$(field p99_us <"$tmp/ref" | median)
  our50=$(field p50_us <"$tmp/ours" | median); our99=$(field p99_us <"$tmp/ours" | median)
  ratios() { paste <(field "$1" <"$tmp/ours") <(field "$1" <"$tmp/ref") | awk '{printf "%.3f\n", $1 / $2}' | median; }
  echo "reference string echo: p50 $ref50 us, p99 $ref99 us (median of $rounds rounds of $calls)"
  echo "invoke round trip:     p50 $our50 us, p99 $our99 us (median of $rounds rounds of $calls)"
  echo "invoke / reference:    p50 x$(ratios p50_us), p99 x$(ratios p99_us) (median of per-round ratios)   targets p50 ratio <= 1.0, p99 <= 1000 us"
else
  echo "$("$bench" invoke 5000)   (no reference window at $reference_src)   target p99 <= 1000 us"
fi

# ---- memory ------------------------------------------------------------------------------------
kib_to_mib() { awk '{printf "%.1f", $1 / 1024}'; }
echo "PSS, main alone:       $(kib_to_mib <"$tmp/pss_main") MiB   target <= 150 MiB"
"$bench" windows 10 >"$tmp/windows" 2>"$tmp/windows.err" &
pid=$!; pids+=("$pid")
wait_for_line "$tmp/windows" "^ready" 60
sleep 2
echo "PSS, ten windows:      $(pss_settled "$pid" | kib_to_mib) MiB (animated pages)   target <= 250 MiB"
kill "$pid"; wait "$pid" 2>/dev/null || true
